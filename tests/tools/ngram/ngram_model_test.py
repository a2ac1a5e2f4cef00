#!/usr/bin/env python3
"""Checks of the n-gram writer's estimation: every history's distribution sums to 1 through the
back-off weights, and the back-off rules of its scores."""

import importlib.util
import math
import sys
import unittest

found = importlib.util.spec_from_file_location("ngram_model", sys.argv.pop(1))
ngram_model = importlib.util.module_from_spec(found)
found.loader.exec_module(ngram_model)

SENTENCES = [s.split() for s in ["a b c", "b c d", "a b d", "c d a b", "d d b", "a c", "b a"]]


def bigram_p(m, a, b):
    return 10 ** m.bigram_log10(a, b)


def trigram_p(m, a, b, c):
    if (a, b, c) in m.tri:
        return 10 ** m.tri[(a, b, c)]
    weight = m.bi_bo.get((a, b), 0.0) if (a, b) in m.bi else 0.0
    return 10 ** weight * bigram_p(m, b, c)


class Estimation(unittest.TestCase):
    def setUp(self):
        self.m = ngram_model.Model(SENTENCES, 3, 0.5)
        self.predicted = [w for w in self.m.vocab if w != ngram_model.START]

    def test_distributions_sum_to_one(self):
        # Rounding to 1/1024 in log10 moves each value by at most 0.03 %.
        self.assertAlmostEqual(sum(10 ** self.m.uni[w] for w in self.predicted), 1.0, delta=0.01)
        for a in self.m.vocab:
            if any(g[0] == a for g in self.m.bi):
                self.assertAlmostEqual(sum(bigram_p(self.m, a, b) for b in self.predicted), 1.0, delta=0.01, msg=a)
        for a, b in self.m.bi:
            if any(g[:2] == (a, b) for g in self.m.tri):
                total = sum(trigram_p(self.m, a, b, c) for c in self.predicted)
                self.assertAlmostEqual(total, 1.0, delta=0.01, msg=(a, b))

    def test_values_are_exact_in_both_forms(self):
        for v in list(self.m.uni.values()) + list(self.m.bi.values()) + list(self.m.tri.values()):
            self.assertEqual(v * 1024, round(v * 1024))

    def test_scores_follow_the_back_off_rules(self):
        s = lambda v: int(v * ngram_model.LOG10_SCALE)
        m = self.m
        self.assertEqual(m.score(("a",)), s(m.uni["a"]))
        unseen = [(a, b) for a in m.vocab for b in m.vocab if (a, b) not in m.bi]
        a, b = unseen[0]
        self.assertEqual(m.score((a, b)), s(m.uni_bo[a]) + s(m.uni[b]))
        (a, b), c = next(iter(m.bi)), "</s>"
        if (a, b, c) not in m.tri:
            self.assertEqual(m.score((a, b, c)), s(m.bi_bo[(a, b)]) + m.score((b, c)))
        self.assertEqual(m.score(("</s>", "a", "b")), m.score(("a", "b")))
        self.assertEqual(s(-0.3), -6)
        self.assertEqual(s(-2.5), -56)


    def test_extra_words_are_never_predicted(self):
        m = ngram_model.Model(SENTENCES, 2, 0.5, extra=["-pau-", "a"])
        self.assertIn("-pau-", m.vocab)
        self.assertEqual(m.uni["-pau-"], -99.0)
        self.assertEqual(m.uni_bo["-pau-"], 0.0)
        # A word the sentences have keeps its estimate.
        self.assertEqual(m.uni["a"], self.m.uni["a"])
        self.assertFalse(any("-pau-" in g for g in m.bi))
        # Reached only through the back-off: bo(b) plus the unigram -99 (-2226).
        self.assertEqual(m.score(("b", "-pau-")), int(m.uni_bo["b"] * ngram_model.LOG10_SCALE) - 2226)


if __name__ == "__main__":
    unittest.main()
