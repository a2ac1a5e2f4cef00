#!/usr/bin/env python3
"""Derives pronunciations from espeak-ng's phoneme output (`espeak-ng -q -x -v en-us WORD`), mapped
onto the phone set of packages/PHONES.md, and prints one "word phone phone ..." line per word in
the lexicon's text format, sorted.

  derive_dictionary.py [--words FILE] > DICTIONARY

Without --words it derives the corpus vocabulary (the digits and commands of make_corpus.py),
which is packages/dictionary.txt; packages/dictionary-wide.txt is derived from
tools/corpus/command-words.txt. FILE holds one word a line; "#" starts a comment, empty lines
are skipped, words are case-folded and must be letters and apostrophes only. A word that espeak-ng
does not render, or renders with a symbol the table below does not map, is reported with its
line; nothing is printed then and the status is 1."""

import argparse
import re
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

sys.dont_write_bytecode = True  # no cache files beside the sources
sys.path.insert(0, __file__.rsplit("/", 1)[0])
from make_corpus import COMMANDS, DIGITS  # noqa: E402

# espeak-ng's symbols, longest first where one is the start of another.
SYMBOLS = {
    "A@": ["aa", "r"], "O@": ["ao", "r"], "o@": ["ao", "r"], "e@": ["eh", "r"], "i@3": ["ih", "r"],
    "i@": ["ih"], "U@": ["uh", "r"], "3:": ["er"], "@L": ["ax", "l"], "@n": ["ax", "n"],
    "eI": ["ey"], "aI": ["ay"], "aU": ["aw"], "OI": ["oy"], "oU": ["ow"], "O2": ["ao"],
    "i:": ["iy"], "u:": ["uw"], "A:": ["aa"], "O:": ["ao"], "I#": ["ih"], "I2": ["ih"], "a#": ["ax"],
    "aa": ["ae"], "tS": ["ch"], "dZ": ["jh"], "t#": ["t"],
    "i": ["iy"], "I": ["ih"], "E": ["eh"], "a": ["ae"], "A": ["aa"], "0": ["aa"], "O": ["ao"],
    "V": ["ah"], "U": ["uh"], "u": ["uw"], "@": ["ax"], "3": ["er"],
    "p": ["p"], "b": ["b"], "t": ["t"], "d": ["d"], "k": ["k"], "g": ["g"], "f": ["f"], "v": ["v"],
    "T": ["th"], "D": ["dh"], "s": ["s"], "z": ["z"], "S": ["sh"], "Z": ["zh"], "h": ["hh"],
    "m": ["m"], "n": ["n"], "N": ["ng"], "l": ["l"], "L": ["l"], "r": ["r"], "j": ["y"], "w": ["w"],
    # The flap and the glottal stop of American English stand for a t; the "ch" of "loch" is
    # nearest to k.
    "*": ["t"], "?": ["t"], "x": ["k"],
}
# Stress, syllable, length, palatalisation and pause marks that carry no phone.
IGNORED = set("',%=_:2-;|")
WORD = re.compile(r"[a-z']*[a-z][a-z']*")


class NoPronunciation(Exception):
    pass


def phones(espeak):
    """The phones of espeak-ng's rendering of one word."""
    out, i = [], 0
    while i < len(espeak):
        for length in (3, 2, 1):
            symbol = espeak[i:i + length]
            if symbol in SYMBOLS:
                # i@ is the vowel of "near" before r (zero) and two vowels elsewhere (previous).
                if symbol == "i@" and not espeak[i + 2:].lstrip("',").startswith("r"):
                    got = ["iy", "ax"]
                else:
                    got = SYMBOLS[symbol]
                # An r after an r-coloured vowel is the same sound (February, hurry).
                if got[0] == "r" and out and out[-1] in ("r", "er"):
                    got = got[1:]
                out += got
                i += length
                break
        else:
            if espeak[i] not in IGNORED:
                raise NoPronunciation("no phone for %r in %r" % (espeak[i], espeak))
            i += 1
    return out


def read_words(path):
    """The words of a list with their line numbers, and the problems found (line, message)."""
    words, problems = [], []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.split("#", 1)[0].strip().lower()
            if not text:
                continue
            if not WORD.fullmatch(text):
                problems.append((number, "%r is not a word of letters and apostrophes" % text))
            else:
                words.append((number, text))
    return words, problems


def render(word):
    result = subprocess.run(["espeak-ng", "-q", "-x", "-v", "en-us", word], capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else ""


def derive(words):
    """Pronunciations of (line, word) pairs: a dictionary and the problems found."""
    unique = list(dict.fromkeys(w for _, w in words))
    with ThreadPoolExecutor(max_workers=3) as pool:
        rendered = dict(zip(unique, pool.map(render, unique)))
    dictionary, problems = {}, []
    for number, word in words:
        if word in dictionary:
            continue
        text = rendered[word]
        try:
            if len(text.split()) > 1:
                # A numeral or an abbreviation ("vi" is "roman six"): not the word itself.
                raise NoPronunciation("espeak-ng reads it as several words (%s); list the words instead" % text)
            pron = phones(text)
            if not pron:
                raise NoPronunciation("espeak-ng renders no phones for it")
            dictionary[word] = pron
        except NoPronunciation as e:
            problems.append((number, "%s: %s" % (word, e)))
    return dictionary, problems


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--words", help="a word list, one a line; the corpus vocabulary if not given")
    a = p.parse_args()
    if shutil.which("espeak-ng") is None:
        sys.exit("derive_dictionary: espeak-ng is not installed")
    source = a.words or "the corpus vocabulary"
    if a.words:
        try:
            words, problems = read_words(a.words)
        except OSError as e:
            sys.exit("derive_dictionary: cannot read %s: %s" % (a.words, e.strerror))
        except UnicodeDecodeError:
            sys.exit("derive_dictionary: %s is not UTF-8 text" % a.words)
    else:
        words, problems = [(0, w) for w in DIGITS + COMMANDS], []
    dictionary, more = derive(words)
    problems = sorted(problems + more)
    if not problems and not dictionary:
        problems = [(0, "no words")]
    for number, message in problems:
        print("derive_dictionary: %s%s: %s" % (source, ":%d" % number if number else "", message), file=sys.stderr)
    if problems:
        sys.exit(1)
    for word in sorted(dictionary):
        print(word, " ".join(dictionary[word]))


if __name__ == "__main__":
    main()
