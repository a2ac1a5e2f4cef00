#!/usr/bin/env python3
"""Writes the files of a one-attribute grade tree for pronunciation scoring.

Given the posterior thresholds t1 < t2 < ... < t(n-1), a posterior below t1 gets grade 1, one from
t(k-1) up to below t(k) grade k, and one at or above t(n-1) grade n. The tree splits the thresholds
in halves, so that any posterior is graded in about log2(n) comparisons; every leaf holds only its
own grade.

  make_grade_tree.py --thresholds=-5,-4,-3,-2 --out DIR [--count 10] [--mapping optimum]

writes DIR/grade.attr, DIR/grade.tree and DIR/scoring.cfg (naming the two files).
"""

import argparse
import os
import sys


def fmt(x):
    return repr(float(x)) if float(x) != int(x) else str(int(x))


def node_lines(lo, hi, thresholds, grades, count):
    """The lines of the subtree grading lo..hi (grade numbers from 1), in the order the reader
    expects: a node, then the subtree at or above its threshold, then the one below it."""
    counts = [0] * grades
    for g in range(lo, hi + 1):
        counts[g - 1] = count
    total = count * (hi - lo + 1)
    joined = "+".join(str(c) for c in counts)
    if lo == hi:
        return [f"40000,{joined} = {total}"]
    mid = (lo + hi) // 2  # grades lo..mid below the threshold, mid+1..hi at or above it
    threshold = thresholds[mid - 1]
    lines = [f"100000,{joined} = {total} (0,0) 0 100 1 {fmt(threshold)}"]
    lines += node_lines(mid + 1, hi, thresholds, grades, count)
    lines += node_lines(lo, mid, thresholds, grades, count)
    return lines


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--thresholds", required=True, help="comma-separated, increasing posterior thresholds")
    parser.add_argument("--out", required=True, help="directory for the files")
    parser.add_argument("--count", type=int, default=10, help="count of each leaf (default 10)")
    parser.add_argument("--mapping", default="optimum", choices=["optimum", "expected_value"])
    parser.add_argument("--smoothing", type=int, default=0)
    parser.add_argument("--num-phones", type=float, default=5.0)
    parser.add_argument("--threshold", type=float, default=0.1, help="re-scaling threshold")
    args = parser.parse_args(argv)
    try:
        thresholds = [float(t) for t in args.thresholds.split(",") if t.strip()]
    except ValueError:
        parser.error("thresholds must be numbers")
    if any(b <= a for a, b in zip(thresholds, thresholds[1:])):
        parser.error("thresholds must increase")
    if args.count < 2:
        parser.error("a leaf count below 2 would be read as a distribution")
    grades = len(thresholds) + 1
    os.makedirs(args.out, exist_ok=True)
    attr = os.path.join(args.out, "grade.attr")
    tree = os.path.join(args.out, "grade.tree")
    with open(attr, "w") as f:
        f.write("| one continuous attribute: the posterior\n")
        f.write("class: " + ",".join(str(g) for g in range(1, grades + 1)) + ".\n")
        f.write("post: cont.\n")
    with open(tree, "w") as f:
        f.write(f"grade tree, {grades} classes\n")
        f.write("thresholds " + " ".join(fmt(t) for t in thresholds) + "\n")
        for line in node_lines(1, grades, thresholds, grades, args.count):
            f.write(line + "\n")
    with open(os.path.join(args.out, "scoring.cfg"), "w") as f:
        f.write(f"Scoring.Attributes {os.path.abspath(attr)}\n")
        f.write(f"Scoring.Tree {os.path.abspath(tree)}\n")
        f.write(f"Scoring.TreeMapping {args.mapping}\n")
        f.write(f"Scoring.Smoothing {args.smoothing}\n")
        f.write(f"Scoring.NumPhones {args.num_phones}\n")
        f.write(f"Scoring.Threshold {args.threshold}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
