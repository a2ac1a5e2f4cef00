#!/usr/bin/env python3
"""Checks of the human-speech corpus tool's reading: the transcript lists, and espeak-ng's symbols
mapped onto the package phones or the models of their own."""

import importlib.util
import os
import re
import sys
import unittest

path = sys.argv.pop(1)
phones_md = sys.argv.pop(1)
found = importlib.util.spec_from_file_location("prompts", path)
prompts = importlib.util.module_from_spec(found)
found.loader.exec_module(prompts)


def package_phones():
    with open(phones_md, encoding="utf-8") as f:
        text = f.read()
    table = text.split("| phone |", 1)[1].split("\n\n", 1)[0]
    return {cell.strip() for row in table.splitlines()[2:] for cell in row.split("|")[1::2] if cell.strip()}


class Phones(unittest.TestCase):
    def test_words(self):
        cases = [
            ("es", "BoR2'aDo", "b x.o x.trill x.a dh x.o"),      # borrado: trill, lenited d
            ("es", "kl'aBe", "k l x.a b x.e"),
            ("es", ",aJ^uD'a**an", "x.a y x.u dh x.a x.tap x.tap x.a n"),
            ("fr", "bO~Z'ur", "b x.nasal-o zh x.u x.uvular-r"),  # French r is not the tap
            ("fr", "vuz2", "v x.u z"),                           # liaison mark
            ("fr", "dy-", "d x.y"),
            ("ru", "'Et;ix", "x.e t x.i x.velar-fricative"),     # palatalisation dropped
            ("ru", "b'yl", "b x.yery l"),                        # Russian y is not French y
            ("ru", "m'Vtj", "m x.schwa t y"),
            ("it", "p@-*'Op@-*i;o", "p x.tap x.o p x.tap x.i x.o"),  # optional schwa dropped
            ("it", "bol'on^n^a", "b x.o l x.o n y n y x.a"),
            ("it", "'aUdi;o_|", "x.a x.u d x.i x.o"),             # a diphthong as its two vowels
            ("es", "tS'eDZe", "ch x.e dh zh x.e"),
            ("es", "_:_:", ""),
        ]
        for language, espeak, expected in cases:
            self.assertEqual(prompts.phones(espeak, language), expected.split(), (language, espeak))

    def test_symbol_without_entry(self):
        for espeak in ("aK", "a?", "c"):
            self.assertIsNone(prompts.phones(espeak, "es"), espeak)

    def test_every_phone_is_the_packages_or_its_own(self):
        known = package_phones()
        self.assertIn("aa", known)
        self.assertIn("zh", known)
        tables = [prompts.PHONES] + list(prompts.LANGUAGE_PHONES.values())
        for table in tables:
            for symbol, out in table.items():
                for phone in out:
                    self.assertTrue(phone in known or re.fullmatch(r"x\.[a-z-]+", phone), (symbol, phone))
        # No vowel of these languages is taught to an English vowel's model.
        english_vowels = {"aa", "ae", "ah", "ao", "aw", "ax", "ay", "eh", "er", "ey", "ih", "iy", "ow", "oy", "uh",
                          "uw"}
        self.assertLessEqual(english_vowels, known)
        reached = {p for t in tables for out in t.values() for p in out}
        self.assertFalse(reached & english_vowels)
        # A sound of its own never shares a name with a package phone.
        own = {p for t in tables for out in t.values() for p in out if p.startswith("x.")}
        self.assertFalse(own & known)

    def test_prompt_words(self):
        self.assertEqual(prompts.prompt_words("kl'aBe ,inkoR2'ekta _:_:", "es"),
                         [["k", "l", "x.a", "b", "x.e"],
                          ["x.i", "n", "k", "x.o", "x.trill", "x.e", "k", "t", "x.a"]])
        # Another language's rules inside, a symbol without entry, nothing left: the prompt is out.
        self.assertIsNone(prompts.prompt_words("p;'erf(en)'oU(ru)", "ru"))
        self.assertIsNone(prompts.prompt_words("kl'aBe aK", "es"))
        self.assertIsNone(prompts.prompt_words("_:_: _!", "fr"))


class Transcripts(unittest.TestCase):
    def test_lines(self):
        text = "\ufeff; Core sounds\n\nagent-pass: Por favor ingrese su contrasena\n" \
               "ascending-2tone: [ascending tones]\ndigits/1: uno\nbroken line\nempty: \n" \
               "dots: ...\nurl: http://x: y\n"
        self.assertEqual(prompts.read_transcripts(text), [
            ("agent-pass", "Por favor ingrese su contrasena"),
            ("digits/1", "uno"),
            ("url", "http://x: y"),
        ])


if __name__ == "__main__":
    unittest.main()
