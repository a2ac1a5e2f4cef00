#!/usr/bin/env bash
# Makes a second-pass model set for rescoring n-best answers over packages/digits-16k: the same
# synthetic training corpus as the shipped package (same seed), trained with 32 Gaussians per
# mixture into a directory outside the repository, and the settings that point the rescoring pass
# at it ("rescore.configuration" in that directory). The figures of the run go to its training.log.
#
#   tools/trainer/make_rescore_package.sh <out dir> [seed] [build dir]   (defaults: 22, build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:?usage: make_rescore_package.sh <out dir> [seed] [build dir]}
seed=${2:-22}
build=${3:-build/release}
count=3000
evaluation=200
gaussians=32
cmake --build "$build" --target mivra-train make_front_end_data
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 tools/corpus/make_corpus.py --out "$work/train" --count "$count" --seed "$seed" --snr 30,20
python3 tools/corpus/make_corpus.py --out "$work/eval" --count "$evaluation" --seed "$((seed + 1))" --voices eval
"$build/tools/front_end_data/make_front_end_data" "$out" 16000 512 24 12
"$build/tools/trainer/mivra-train" --corpus "$work/train" --dictionary packages/dictionary.txt --rate 16000 \
  --out "$out" --gaussians "$gaussians" --iterations 4 --held-out 200 --evaluate "$work/eval" |
  sed "s|$work/||" | tee "$out/training.log"
# The second pass reads its own model set with the observation settings the trainer wrote for it.
feature=$(grep "^obs.Feature0=" "$out/models.configuration" | cut -d= -f2-)
cat >"$out/rescore.configuration" <<CONF
rec.DoNBest=TRUE
rec.QuickNBest=TRUE
rec.RescoreNBest=TRUE
rescore.Pruning=2000
rescore.Fuzzy=3
rescore.Inventory=$out/models/inventory
rescore.Distributions=$out/models/genone
rescore.obs.ObservationMethod=mixt
rescore.obs.NumFeatures=1
rescore.obs.Feature0=$feature
CONF
echo "settings: $out/rescore.configuration"
