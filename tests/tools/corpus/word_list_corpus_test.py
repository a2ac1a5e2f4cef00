#!/usr/bin/env python3
"""Checks of the corpus tool's word lists: the strings are drawn from the list's words only, or a
share of them with the others from the chosen vocabulary, the same seed draws the same strings,
and lists it cannot use are refused with a message.

  word_list_corpus_test.py REPOSITORY"""

import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(sys.argv.pop(1), "tools/corpus/make_corpus.py")


class WordList(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def corpus(self, out, *args, count=6):
        return subprocess.run([sys.executable, TOOL, "--out", self.path(out), "--count", str(count), "--seed", "7",
                               "--rates", "8000", "--jobs", "3"] + list(args), capture_output=True, text=True)

    def strings(self, out):
        with open(os.path.join(self.path(out), "list.txt")) as f:
            return [line.split("\t")[1] for line in f]

    def test_strings_come_from_the_list(self):
        words = self.write("words.txt", "# colours\nRed\ngreen  # a comment\n\nblue\n")
        first = self.corpus("a", "--word-list", words, "--max-words", "3")
        self.assertEqual(first.returncode, 0, first.stderr)
        strings = self.strings("a")
        self.assertEqual(len(strings), 6)
        drawn = [w for s in strings for w in s.split()]
        self.assertTrue(set(drawn) <= {"red", "green", "blue"}, strings)
        self.assertGreater(len(drawn), 6, "some strings have several words")
        for n in range(6):
            self.assertTrue(os.path.getsize(os.path.join(self.path("a"), "8000", "u%05d.wav" % n)) > 1000)
        again = self.corpus("b", "--word-list", words, "--max-words", "3")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(self.strings("b"), strings)

    def test_a_share_of_the_strings(self):
        words = self.write("words.txt", "red\ngreen\nblue\n")
        colours, digits = {"red", "green", "blue"}, {"zero", "one", "two", "three", "four", "five", "six", "seven",
                                                     "eight", "nine", "oh"}
        for share, low, high in [(0.5, 5, 19), (0.0, 0, 0)]:
            got = self.corpus("share%g" % share, "--word-list", words, "--word-list-share", str(share),
                              "--words", "digits", count=24)
            self.assertEqual(got.returncode, 0, got.stderr)
            strings = [set(s.split()) for s in self.strings("share%g" % share)]
            # Each string is of one vocabulary.
            for s in strings:
                self.assertTrue(s <= colours or s <= digits, s)
            listed = sum(1 for s in strings if s <= colours)
            self.assertTrue(low <= listed <= high, (share, listed))

    def test_refused_lists(self):
        cases = [
            (["--word-list", self.path("absent.txt")], "cannot read"),
            (["--word-list", self.write("two.txt", "red\nturn on\n")], "one word a line"),
            (["--word-list", self.write("none.txt", "# nothing\n")], "one word a line"),
            (["--word-list", self.write("w.txt", "red\n"), "--sentences", self.write("s.txt", "red red\n")],
             "exclude each other"),
        ]
        for args, message in cases:
            got = self.corpus("out", *args)
            self.assertEqual(got.returncode, 1, args)
            self.assertIn(message, got.stderr, args)
            self.assertNotIn("Traceback", got.stderr, args)
            self.assertFalse(os.path.exists(os.path.join(self.path("out"), "list.txt")), args)


if __name__ == "__main__":
    unittest.main()
