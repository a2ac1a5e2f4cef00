#!/usr/bin/env python3
"""Writes the generic-phone-model vocabulary of a package for the enrollment figures: a dictionary
of one-model words "gpm<k>", word k standing for the k-th phone of the package's inventory (the
pause phone "-" excepted, which stays the pause word "-pau-"), and a phone-loop grammar over them.

  make_phone_loop.py --inventory PACKAGE/models/inventory --dictionary OUT --grammar OUT"""

import argparse


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--inventory", required=True)
    p.add_argument("--dictionary", required=True)
    p.add_argument("--grammar", required=True)
    a = p.parse_args()
    with open(a.inventory) as f:
        phones = [w for w in f.read().split() if w != "-"]
    words = ["gpm%d" % k for k in range(1, len(phones) + 1)]
    with open(a.dictionary, "w") as f:
        for word, phone in zip(words, phones):
            f.write("%s %s\n" % (word, phone))
        f.write("-pau- -\n")
    with open(a.grammar, "w") as f:
        f.write("# Any sequence of generic phone models, with optional pauses around it.\n")
        f.write(".main = [ -pau- ] <gpm> ( <gpm> )* [ -pau- ] ;\n")
        f.write("gpm = %s ;\n" % " | ".join(words))


if __name__ == "__main__":
    main()
