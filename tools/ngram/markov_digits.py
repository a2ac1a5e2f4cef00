#!/usr/bin/env python3
"""Digit strings from a fixed Markov chain, one a line, for the language-model figures: the first
digit is uniform, then each digit is followed by the next one up (nine by zero, oh counting as
zero) with probability 0.5, by the same digit with 0.2, and by any digit with 0.3. Lengths are
uniform in 2 to --max-words.

  markov_digits.py --count N --seed S [--max-words 6] > FILE"""

import argparse
import random

DIGITS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "oh"]


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--count", type=int, required=True)
    p.add_argument("--seed", type=int, required=True)
    p.add_argument("--max-words", type=int, default=6)
    a = p.parse_args()
    rng = random.Random(a.seed)
    for _ in range(a.count):
        d = rng.randrange(len(DIGITS))
        words = [DIGITS[d]]
        for _ in range(rng.randint(2, a.max_words) - 1):
            r = rng.random()
            if r < 0.5:
                d = ((d if d < 10 else 0) + 1) % 10
            elif r >= 0.7:
                d = rng.randrange(len(DIGITS))
            words.append(DIGITS[d])
        print(" ".join(words))


if __name__ == "__main__":
    main()
