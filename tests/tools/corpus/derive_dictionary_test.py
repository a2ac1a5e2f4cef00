#!/usr/bin/env python3
"""Checks of the dictionary tool: pronunciations of real words through espeak-ng, including the
symbols that need more than a one-to-one mapping; words, files and renderings it refuses; the
shipped dictionaries it derives.

  derive_dictionary_test.py REPOSITORY"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

REPOSITORY = sys.argv.pop(1)
TOOL = os.path.join(REPOSITORY, "tools/corpus/derive_dictionary.py")
WORD_LIST = os.path.join(REPOSITORY, "tools/corpus/command-words.txt")

# A stand-in for espeak-ng that renders a few made-up words as given, so that the refusals of
# renderings do not hang on what one version of espeak-ng says.
FAKE_ESPEAK = """#!/bin/sh
case "$5" in
  qat) echo "k'Qt" ;;
  hush) echo "" ;;
  brok) exit 1 ;;
  twin) echo "t'u: w'0n" ;;
  *) echo "b'Vg" ;;
esac
"""


def run(*args, path=None):
    env = dict(os.environ)
    if path is not None:
        env["PATH"] = path + os.pathsep + env["PATH"]
    return subprocess.run([sys.executable, TOOL] + list(args), capture_output=True, text=True, env=env)


def parse(text):
    return {line.split()[0]: line.split()[1:] for line in text.splitlines() if line.strip()}


def read(path):
    with open(path) as f:
        return f.read()


class Words(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, text):
        path = os.path.join(self.tmp.name, name)
        with open(path, "wb") as f:
            f.write(text if isinstance(text, bytes) else text.encode())
        return path

    def fake_espeak(self):
        path = self.write("espeak-ng", FAKE_ESPEAK)
        os.chmod(path, 0o755)
        return self.tmp.name

    def test_pronunciations(self):
        cases = {
            "zero": "z ih r ow",              # i@ before r is one vowel
            "previous": "p r iy v iy ax s",   # and two elsewhere
            "cancel": "k ae n s ax l",        # syllabic l
            "start": "s t aa r t",            # r-coloured vowel
            "february": "f eh b r uw eh r iy",  # no second r after an r-coloured vowel
            "hurry": "hh er iy",
            "clear": "k l ih r",
            "dial": "d ay ax l",
            "thirty": "th er t iy",           # the flapped t
            "button": "b ah t n",             # the glottal stop
            "video": "v ih d ih ow",          # a palatalisation mark
            "afternoon": "ae f t er n uw n",
            "measure": "m eh zh er",
            "choice": "ch oy s",
            "don't": "d ow n t",
        }
        got = run("--words", self.write("words.txt", "\n".join(cases) + "\n"))
        self.assertEqual(got.returncode, 0, got.stderr)
        self.assertEqual(parse(got.stdout), {w: p.split() for w, p in cases.items()})
        self.assertEqual(got.stdout.splitlines(), sorted(got.stdout.splitlines()))

    def test_comments_case_and_repeats(self):
        got = run("--words", self.write("words.txt", "# greetings\n\n  Yes  # a trailing comment\nYES\nno\n"))
        self.assertEqual(got.returncode, 0, got.stderr)
        self.assertEqual(got.stdout, "no n ow\nyes y eh s\n")

    def test_refused_words_are_reported_with_their_lines(self):
        got = run("--words", self.write("words.txt", "yes\nx-ray\n42\nturn on\n''\nvi\nno\n"))
        self.assertEqual(got.returncode, 1)
        self.assertEqual(got.stdout, "")
        lines = got.stderr.splitlines()
        self.assertEqual(len(lines), 5, got.stderr)
        for line, (number, word) in zip(lines, [(2, "x-ray"), (3, "42"), (4, "turn on"), (5, "''")]):
            self.assertIn("words.txt:%d: %r is not a word of letters and apostrophes" % (number, word), line)
        # "vi" is spoken as a roman numeral.
        self.assertRegex(lines[4], r"words\.txt:6: vi: .*several words")

    def test_refused_renderings(self):
        path = self.fake_espeak()
        got = run("--words", self.write("words.txt", "bug\nqat\nhush\nbrok\ntwin\n"), path=path)
        self.assertEqual(got.returncode, 1)
        self.assertEqual(got.stdout, "")
        lines = got.stderr.splitlines()
        self.assertEqual(len(lines), 4, got.stderr)
        self.assertRegex(lines[0], r":2: qat: no phone for 'Q'")
        self.assertRegex(lines[1], r":3: hush: espeak-ng renders no phones")
        self.assertRegex(lines[2], r":4: brok: espeak-ng renders no phones")
        self.assertRegex(lines[3], r":5: twin: .*several words")
        ok = run("--words", self.write("good.txt", "bug\n"), path=path)
        self.assertEqual((ok.returncode, ok.stdout), (0, "bug b ah g\n"), ok.stderr)

    def test_missing_and_empty_files(self):
        got = run("--words", os.path.join(self.tmp.name, "absent.txt"))
        self.assertEqual(got.returncode, 1)
        self.assertIn("cannot read", got.stderr)
        self.assertNotIn("Traceback", got.stderr)
        got = run("--words", self.write("empty.txt", "# nothing\n\n"))
        self.assertEqual(got.returncode, 1)
        self.assertIn("no words", got.stderr)
        got = run("--words", self.write("latin1.txt", "caf\xe9\n".encode("latin-1")))
        self.assertEqual(got.returncode, 1)
        self.assertIn("not UTF-8", got.stderr)


class Shipped(unittest.TestCase):
    def test_corpus_vocabulary_is_the_shipped_dictionary(self):
        got = run()
        self.assertEqual(got.returncode, 0, got.stderr)
        self.assertEqual(len(got.stdout.splitlines()), 41)
        # The packages' dictionary is the corpus vocabulary's, or the wide one once the packages
        # are trained on it.
        shipped = read(os.path.join(REPOSITORY, "packages/dictionary.txt"))
        if shipped != read(os.path.join(REPOSITORY, "packages/dictionary-wide.txt")):
            self.assertEqual(got.stdout, shipped)

    def test_wide_dictionary(self):
        got = run("--words", WORD_LIST)
        self.assertEqual(got.returncode, 0, got.stderr)
        wide = read(os.path.join(REPOSITORY, "packages/dictionary-wide.txt"))
        self.assertEqual(got.stdout, wide)
        words = parse(wide)
        self.assertGreaterEqual(len(words), 300)
        # The corpus vocabulary keeps its pronunciations.
        for line in read(os.path.join(REPOSITORY, "packages/dictionary.txt")).splitlines():
            self.assertIn(line, wide.splitlines())
        # The table's rows after its head: phone and example in turn.
        rows = re.findall(r"^\|(.*)\|$", read(os.path.join(REPOSITORY, "packages/PHONES.md")), re.M)[2:]
        phone_set = {cell.strip() for row in rows for cell in row.split("|")[0::2]} - {"", "-"}
        self.assertEqual(len(phone_set), 40)
        used = {p for pron in words.values() for p in pron}
        self.assertEqual(used, phone_set)


if __name__ == "__main__":
    unittest.main()
