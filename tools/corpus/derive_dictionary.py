#!/usr/bin/env python3
"""Derives the pronunciation dictionary of the corpus vocabulary from espeak-ng's phoneme output
(`espeak-ng -q -x -v en-us WORD`), mapped onto the phone set of packages/PHONES.md. Run once;
the result is kept in the repository (packages/dictionary.txt), one "word phone phone ..." line
per word in the lexicon's text format.

  derive_dictionary.py > packages/dictionary.txt"""

import subprocess
import sys

sys.dont_write_bytecode = True  # no cache files beside the sources
sys.path.insert(0, __file__.rsplit("/", 1)[0])
from make_corpus import COMMANDS, DIGITS  # noqa: E402

# espeak-ng's symbols, longest first where one is the start of another.
SYMBOLS = {
    "aI@": ["ay", "er"], "aU@": ["aw", "er"],
    "A@": ["aa", "r"], "O@": ["ao", "r"], "o@": ["ao", "r"], "e@": ["eh", "r"], "i@3": ["iy", "er"],
    "i@": ["ih"], "U@": ["uh", "r"], "3:": ["er"], "@L": ["ax", "l"], "@n": ["ax", "n"],
    "eI": ["ey"], "aI": ["ay"], "aU": ["aw"], "OI": ["oy"], "oU": ["ow"], "O2": ["ao"],
    "i:": ["iy"], "u:": ["uw"], "A:": ["aa"], "O:": ["ao"], "I#": ["ih"], "I2": ["ih"], "a#": ["ax"],
    "tS": ["ch"], "dZ": ["jh"],
    "i": ["iy"], "I": ["ih"], "E": ["eh"], "a": ["ae"], "A": ["aa"], "0": ["aa"], "O": ["ao"],
    "V": ["ah"], "U": ["uh"], "u": ["uw"], "@": ["ax"], "3": ["er"],
    "p": ["p"], "b": ["b"], "t": ["t"], "d": ["d"], "k": ["k"], "g": ["g"], "f": ["f"], "v": ["v"],
    "T": ["th"], "D": ["dh"], "s": ["s"], "z": ["z"], "S": ["sh"], "Z": ["zh"], "h": ["hh"],
    "m": ["m"], "n": ["n"], "N": ["ng"], "l": ["l"], "L": ["l"], "r": ["r"], "j": ["y"], "w": ["w"],
    "*": ["t"],
}
# Stress, syllable and length marks that carry no phone.
IGNORED = set("',%=_:2-")


def phones(espeak):
    out, i = [], 0
    while i < len(espeak):
        for length in (3, 2, 1):
            symbol = espeak[i:i + length]
            if symbol in SYMBOLS:
                # i@ is the vowel of "near" before r (zero) and two vowels elsewhere (previous).
                if symbol == "i@" and not espeak[i + 2:].lstrip("',").startswith("r"):
                    out += ["iy", "ax"]
                else:
                    out += SYMBOLS[symbol]
                i += length
                break
        else:
            if espeak[i] not in IGNORED:
                sys.exit("derive_dictionary: no phone for %r in %r" % (espeak[i], espeak))
            i += 1
    return out


def main():
    for word in sorted(DIGITS + COMMANDS):
        text = subprocess.run(["espeak-ng", "-q", "-x", "-v", "en-us", word], check=True,
                              capture_output=True, text=True).stdout.strip()
        print(word, " ".join(phones(text)))


if __name__ == "__main__":
    main()
