#!/usr/bin/env bash
# The grade figures: a five-grade tree from sentence-posterior thresholds chosen on training voices
# (-200, -100, -30, 0: between the wrong transcripts' 90th and the right ones' 10th percentile of
# the digits-train set), then the measurement on training voices and on reserved voices.
#   tools/scoring/measure.sh [BUILD_DIR]     (default build/rel; needs the mivra_e2e_corpus target)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/rel}"
out="$build/scoring-figures"
python3 tools/scoring/make_grade_tree.py --thresholds=-200,-100,-30,0 --out "$out"
for set in digits-train digits-eval; do
  "$build/bin/mivra-measure-scoring" --package packages/digits-16k --rate 16000 --corpus "$build/corpus/$set" \
    --compiler "$build/tools/grammar-compiler/grammar-compiler" --dictionary "$build/grammars/dictionary-with-pause.txt" \
    --scoring "$out/scoring.cfg" --work "$out/work" 2>/dev/null | grep -E '^u[0-9]+ |^SUMMARY' > "$out/$set.txt"
  echo "$set:"
  grep '^SUMMARY' "$out/$set.txt"
done
