#!/usr/bin/env python3
"""Estimates a small back-off n-gram model (unigrams, bigrams, trigrams) from sentences and writes it
in both LLLM forms: the text form with the house header and the compressed binary form. It also
computes, on its own, the score the model gives to n-grams, for tests of the library's readers.

  ngram_model.py --sentences FILE [--text OUT] [--compressed OUT] [--expected OUT]
                 [--queries N] [--seed S] [--order 2|3] [--discount D] [--score "W1 W2 W3" ...]

Estimation: absolute discounting (every seen count lowered by D, 0.5 unless given), with back-off
weights that make each history's distribution sum to 1 over the lower-order one. Sentences get
<s> and </s>; <s> has unigram log10 -99 (it is never predicted), and so has every --extra-word
the sentences lack (words a grammar has but the model never predicts, such as pauses).

Every log10 value is rounded to a multiple of 1/1024, and the compressed form uses NEG_SCALE
-1024 and SCALE 1024, so both forms hold exactly the same values; a value without a 16-bit code
(such as -99) is written as OOPS and a little-endian single.

--expected writes one line per query: the order, the words, and the score as a ScaledLogProb
(log10 x 22.48727574367501 truncated toward zero, each stored value on its own). The queries are
every stored n-gram, then N (200 unless given) random unstored bigrams and trigrams, which take
the back-off paths. --score (repeatable) prints the score of the given words, one to three.

The back-off paths: an unstored bigram (a, b) scores bo(a) + uni(b); an unstored trigram (a, b, c)
scores bo(a, b) + bigram(b, c) when the bigram (a, b) is stored, else bigram(b, c)."""

import argparse
import math
import random
import struct
import sys
from collections import defaultdict

LOG10_SCALE = 22.48727574367501
QUANTUM = 1024
MAX_VAL, EOL, OOPS, NEG_SCALE, SCALE = 64000, 65535, 65534, -QUANTUM, QUANTUM
START, END = "<s>", "</s>"


def quantize(value):
    return round(value * QUANTUM) / QUANTUM


def log10(p):
    return quantize(math.log10(p)) if p > 0 else -99.0


class Model:
    def __init__(self, sentences, order, discount, extra=()):
        self.order = order
        counts = [defaultdict(int) for _ in range(4)]
        for words in sentences:
            seq = [START] + words + [END]
            for n in range(1, order + 1):
                for i in range(len(seq) - n + 1):
                    gram = tuple(seq[i:i + n])
                    if n == 1 or gram[0] != END:
                        counts[n][gram] += 1
        vocab = sorted({g[0] for g in counts[1]} | {START, END} | set(extra))
        total = sum(c for g, c in counts[1].items() if g[0] != START)
        self.vocab = vocab
        unseen = {START} | (set(extra) - {g[0] for g in counts[1]})
        self.uni = {w: (log10(counts[1][(w,)] / total) if w not in unseen else -99.0) for w in vocab}
        self.bi = {}
        self.tri = {}
        self.uni_bo = {w: 0.0 for w in vocab}
        self.bi_bo = {}
        uni_p = {w: 10 ** self.uni[w] for w in vocab}
        self._estimate(counts[2], counts[1], discount, self.bi, self.uni_bo, lambda g: uni_p[g[-1]])
        if order >= 3:
            for g in self.bi:
                self.bi_bo[g] = 0.0
            bi_p = lambda g: 10 ** self.bigram_log10(g[1], g[2])
            self._estimate(counts[3], counts[2], discount, self.tri, self.bi_bo, bi_p)
        else:
            self.bi_bo = {g: 0.0 for g in self.bi}

    @staticmethod
    def _estimate(grams, histories, discount, probs, backoffs, lower):
        by_history = defaultdict(list)
        for g, c in grams.items():
            by_history[g[:-1]].append((g, c))
        for h, entries in by_history.items():
            hc = histories[h] if len(h) > 1 else histories[h]
            seen, lower_seen = 0.0, 0.0
            for g, c in entries:
                probs[g] = log10((c - discount) / hc)
                seen += 10 ** probs[g]
                lower_seen += lower(g)
            key = h[0] if len(h) == 1 else h
            if key in backoffs and lower_seen < 1.0:
                backoffs[key] = log10(max(1.0 - seen, 1e-12) / (1.0 - lower_seen))

    def bigram_log10(self, a, b):
        if (a, b) in self.bi:
            return self.bi[(a, b)]
        return self.uni_bo[a] + self.uni[b]

    # Scores as the library keeps them: each stored value scaled and truncated on its own.
    def score(self, words):
        s = lambda v: int(v * LOG10_SCALE)
        if len(words) == 1:
            return s(self.uni[words[0]])
        if len(words) == 2:
            a, b = words
            if (a, b) in self.bi:
                return s(self.bi[(a, b)])
            return s(self.uni_bo[a]) + s(self.uni[b])
        a, b, c = words
        if (a, b, c) in self.tri:
            return s(self.tri[(a, b, c)])
        if (a, b) in self.bi:
            return s(self.bi_bo[(a, b)]) + self.score((b, c))
        return self.score((b, c))


def fmt(v):
    return "%.10f" % v


def write_text(model, path):
    index = {w: i for i, w in enumerate(model.vocab)}
    with open(path, "w", newline="\n") as f:
        f.write("# back-off model written by ngram_model.py\n")
        f.write("nwtoken=%d unk.cnt=1\n" % len(model.vocab))
        f.write("\\data\\\n\\data\\\n")
        f.write("ngram 1=%d\nngram 2=%d\n" % (len(model.uni), len(model.bi)))
        if model.tri:
            f.write("ngram 3=%d\n" % len(model.tri))
        f.write("\n\\1-grams:\n")
        for w in model.vocab:
            f.write("%s %s %s\n" % (fmt(model.uni[w]), w, fmt(model.uni_bo[w])))
        f.write("\n\\2-grams:\n")
        for g in sorted(model.bi, key=lambda g: (index[g[0]], index[g[1]])):
            f.write("%s %s %s %s\n" % (fmt(model.bi[g]), g[0], g[1], fmt(model.bi_bo[g])))
        if model.tri:
            f.write("\n\\3-grams:\n")
            for g in sorted(model.tri, key=lambda g: tuple(index[w] for w in g)):
                f.write("%s %s %s %s\n" % (fmt(model.tri[g]), g[0], g[1], g[2]))
        f.write("\n\\end\\\n")


def code16(value):
    return struct.pack("<H", value)


def prob_bytes(v):
    code = round(v * NEG_SCALE)
    if 0 <= code < min(EOL, OOPS) and code / NEG_SCALE == v:
        return code16(code)
    return code16(OOPS) + struct.pack("<f", v)


def backoff_bytes(v):
    code = round(v * SCALE) + MAX_VAL // 2
    if 0 <= code < min(EOL, OOPS) and (code - MAX_VAL // 2) / SCALE == v:
        return code16(code)
    return code16(OOPS) + struct.pack("<f", v)


def write_compressed(model, path):
    index = {w: i + 1 for i, w in enumerate(model.vocab)}
    out = bytearray(b"COMPRESSED LLLM FILE V1.0\n")
    out += ("MAX_VAL %d EOL %d OOPS %d NEG_SCALE %d SCALE %d num_1grams %d num_2grams %d num_3grams %d\n" %
            (MAX_VAL, EOL, OOPS, NEG_SCALE, SCALE, len(model.uni), len(model.bi), len(model.tri))).encode()
    for w in model.vocab:
        word = w.encode()
        out += bytes([len(word)]) + word + prob_bytes(model.uni[w]) + backoff_bytes(model.uni_bo[w])
    if model.bi:
        rows = defaultdict(list)
        for g in model.bi:
            rows[index[g[0]]].append(g)
        for first in sorted(rows):
            out += code16(first)
            for g in sorted(rows[first], key=lambda g: index[g[1]]):
                out += code16(index[g[1]]) + prob_bytes(model.bi[g]) + backoff_bytes(model.bi_bo[g])
            out += code16(EOL)
        out += code16(EOL)
    if model.tri:
        groups = defaultdict(lambda: defaultdict(list))
        for g in model.tri:
            groups[index[g[0]]][index[g[1]]].append(g)
        for first in sorted(groups):
            out += code16(first)
            for second in sorted(groups[first]):
                out += code16(second)
                for g in sorted(groups[first][second], key=lambda g: index[g[2]]):
                    out += code16(index[g[2]]) + prob_bytes(model.tri[g])
                out += code16(EOL)
            out += code16(EOL)
        out += code16(EOL)
    with open(path, "wb") as f:
        f.write(out)


def queries(model, count, seed):
    stored = [(w,) for w in model.vocab] + sorted(model.bi) + sorted(model.tri)
    rng = random.Random(seed)
    extra = []
    tries = 0
    while len(extra) < count and tries < 100 * count + 1000:
        tries += 1
        n = rng.choice([2, 3] if model.order >= 3 else [2])
        g = tuple(rng.choice(model.vocab) for _ in range(n))
        if g not in model.bi and g not in model.tri:
            extra.append(g)
    return stored + extra


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sentences", required=True)
    parser.add_argument("--text")
    parser.add_argument("--compressed")
    parser.add_argument("--expected")
    parser.add_argument("--queries", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--order", type=int, choices=[2, 3], default=3)
    parser.add_argument("--discount", type=float, default=0.5)
    parser.add_argument("--score", action="append", default=[])
    parser.add_argument("--extra-word", action="append", default=[],
                        help="a word the sentences lack, entered like <s> (log10 -99, back-off 0)")
    args = parser.parse_args(argv)
    with open(args.sentences) as f:
        sentences = [line.split() for line in f if line.split()]
    if not sentences:
        sys.exit("no sentences in %s" % args.sentences)
    model = Model(sentences, args.order, args.discount, args.extra_word)
    if args.text:
        write_text(model, args.text)
    if args.compressed:
        write_compressed(model, args.compressed)
    for words in args.score:
        g = tuple(words.split())
        if not 1 <= len(g) <= 3 or any(w not in model.uni for w in g):
            sys.exit("cannot score %r" % words)
        print("%s %d" % (words, model.score(g)))
    if args.expected:
        with open(args.expected, "w") as f:
            for g in queries(model, args.queries, args.seed):
                f.write("%d %s %d\n" % (len(g), " ".join(g), model.score(g)))


if __name__ == "__main__":
    main(sys.argv[1:])
