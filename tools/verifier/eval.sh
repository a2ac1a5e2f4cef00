#!/usr/bin/env bash
# The equal error rates of enrolment and verification: a corpus of the claimant voices (the
# espeak-ng variants m7 and f5 and flite's kal and slt, which the cohorts tool leaves out of the
# background) and one of the reserved voices, scored with the verifier of tests/data/verifier and
# the settings tuned on the claimant voices (adaptation relevance 4, speech threshold 0.7, silence
# left out of training, score method 2).
#   tools/verifier/eval.sh BUILD_DIR [WORK_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:?usage: eval.sh BUILD_DIR [WORK_DIR]}" && pwd)"
work="${2:-$(mktemp -d)}"
data="$root/tests/data/verifier"
export MIVRA_SV_DATA="$data"
corpus="$root/tools/corpus/make_corpus.py"
cat > "$work/sv.ctl" <<CTL
front_end_ctrl_file $data/fe.ctl
cohorts_db $data/cohorts.db
ep_speech_silence_threshold 0.7
train_num_gaussians 32
train_adapt_alfa 4
train_ss_detection 1
score_norm_method 2
ep.ProvideSpeechProb=TRUE
fe.WindowSize=512
fe.FrameAdvanceNumSamples=160
CTL
claimants=()
for v in en-us en-gb en-029 en-us-nyc en-gb-scotland; do claimants+=(--voice "espeak:$v+m7" --voice "espeak:$v+f5"); done
claimants+=(--voice flite:kal --voice flite:slt)
python3 "$corpus" --out "$work/claimants" --count 360 --seed 2 --rates 16000 --snr 10 --noisy-share 0.5 "${claimants[@]}"
python3 "$corpus" --out "$work/reserved" --count 130 --seed 3 --rates 16000 --snr 10 --noisy-share 0.5 --voices eval
"$build/tools/verifier/mivra-sv-eval" --control "$work/sv.ctl" --corpus "$work/claimants" 2>/dev/null
"$build/tools/verifier/mivra-sv-eval" --control "$work/sv.ctl" --corpus "$work/reserved" --voices reserved 2>/dev/null
