#!/usr/bin/env bash
# Makes the shipped packages packages/digits-16k and packages/digits-8k from a seed: synthesises a
# training corpus and an evaluation corpus of the reserved voices (outside the repository), writes
# the front-end data files, and trains each package. The figures of each run go to
# packages/<name>/training.log.
#
#   tools/trainer/make_packages.sh [seed] [build dir]      (defaults: 22, build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
seed=${1:-22}
build=${2:-build/release}
count=3000       # training utterances, of which the last 200 are held out
evaluation=200   # utterances of the reserved voices
gaussians=16
cmake --build "$build" --target mivra-train make_front_end_data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 tools/corpus/make_corpus.py --out "$work/train" --count "$count" --seed "$seed" --snr 30,20
python3 tools/corpus/make_corpus.py --out "$work/eval" --count "$evaluation" --seed "$((seed + 1))" --voices eval
for setting in "16000 512 24 digits-16k" "8000 256 20 digits-8k"; do
  read -r rate fft channels name <<<"$setting"
  out=packages/$name
  rm -rf "$out"
  mkdir -p "$out"
  "$build/tools/front_end_data/make_front_end_data" "$out" "$rate" "$fft" "$channels" 12
  "$build/tools/trainer/mivra-train" --corpus "$work/train" --dictionary packages/dictionary.txt --rate "$rate" \
    --out "$out" --gaussians "$gaussians" --iterations 4 --held-out 200 --evaluate "$work/eval" |
    sed "s|$work/||" | tee "$out/training.log"
done
