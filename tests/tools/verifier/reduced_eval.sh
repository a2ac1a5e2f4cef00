#!/usr/bin/env bash
# A small run of enrolment and verification: four claimant voices, four enrolment and four test
# utterances each, with the settings of tools/verifier/eval.sh. Every claimant's mean target score
# must lie above its mean impostor score.
#   reduced_eval.sh SOURCE_DIR SV_EVAL WORK_DIR
set -euo pipefail
root="$(cd "${1:?usage: reduced_eval.sh SOURCE_DIR SV_EVAL WORK_DIR}" && pwd)"
sv_eval="${2:?}"
work="${3:?}"
data="$root/tests/data/verifier"
export MIVRA_SV_DATA="$data"
rm -rf "$work"
mkdir -p "$work"
cat > "$work/sv.ctl" <<CTL
front_end_ctrl_file $data/fe.ctl
cohorts_db $data/cohorts.db
ep_speech_silence_threshold 0.5
train_num_gaussians 32
train_adapt_alfa 1
train_ss_detection 1
score_norm_method 2
ep.ProvideSpeechProb=TRUE
fe.WindowSize=512
fe.FrameAdvanceNumSamples=160
CTL
# 80 utterances over four voices leave each at least the eight it needs.
python3 "$root/tools/corpus/make_corpus.py" --out "$work/corpus" --count 80 --seed 5 --rates 16000 \
  --voice espeak:en-us+m7 --voice espeak:en-us+f5 --voice espeak:en-gb+m7 --voice espeak:en-gb+f5 2>/dev/null
out="$("$sv_eval" --control "$work/sv.ctl" --corpus "$work/corpus" --enrol 4 --trials 4 --speakers 4 \
  --require-separation 2>&1)" || { echo "$out"; exit 1; }
echo "$out"
# All four speakers must have been scored.
grep -q '^4 speakers' <<<"$out"
