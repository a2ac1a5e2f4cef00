#!/usr/bin/env bash
# Remakes cohorts.db: a corpus of 400 utterances of the corpus tool's training voices at 16 kHz,
# half of them with noise at 10 dB (channel 02), seed 1, then the cohorts tool with the settings
# of sv.ctl (32 Gaussians) and seed 1. Then scores the claimant voices left out of the background
# (espeak-ng variants m7 and f5, flite's kal and slt) and the reserved voices against the cohorts.
#   tests/data/verifier/remake.sh BUILD_DIR [WORK_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="$(cd "${1:?usage: remake.sh BUILD_DIR [WORK_DIR]}" && pwd)"
work="${2:-$(mktemp -d)}"
tool="$build/tools/verifier/mivra-cohorts"
corpus="$root/tools/corpus/make_corpus.py"
export MIVRA_SV_DATA="$here"

python3 "$corpus" --out "$work/background" --count 400 --seed 1 --rates 16000 --snr 10 --noisy-share 0.5
"$tool" train --control "$here/sv.ctl" --corpus "$work/background" --out "$here/cohorts.db" --seed 1 >/dev/null

claimants=()
for v in en-us en-gb en-029 en-us-nyc en-gb-scotland; do claimants+=(--voice "espeak:$v+m7" --voice "espeak:$v+f5"); done
claimants+=(--voice flite:kal --voice flite:slt)
python3 "$corpus" --out "$work/claimants" --count 100 --seed 2 --rates 16000 --snr 10 --noisy-share 0.5 "${claimants[@]}"
python3 "$corpus" --out "$work/reserved" --count 60 --seed 3 --rates 16000 --snr 10 --noisy-share 0.5 --voices eval
"$tool" evaluate --control "$here/sv.ctl" --corpus "$work/claimants" --voices claimant 2>/dev/null | tail -n 1
"$tool" evaluate --control "$here/sv.ctl" --corpus "$work/reserved" --voices reserved 2>/dev/null | tail -n 1
