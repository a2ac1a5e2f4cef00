#!/usr/bin/env bash
# Makes the shipped packages packages/digits-16k and packages/digits-8k from a seed: synthesises a
# varied training corpus (engines balanced, speaker, noise-floor and channel variety), one of
# the command-word list (every phone of the wide dictionary, which the packages model) and three
# more of the same variety: digit strings, digit strings in which "oh" repeats or follows "zero"
# (tools/corpus/oh-strings.txt: 1-4 digits, "oh" drawn at 45 %, "zero" at 10 %; the main corpus
# has a repeated "oh" in 8 of its 5,000 utterances) and strings of the 41's command words; makes a
# corpus of real human speech from other languages' telephony prompts (tools/corpus/prompts.py,
# trained beside the synthetic one) and two evaluation corpora of the reserved voices (clean, and
# with a dither floor, 20 dB pink noise and a 300-3400 Hz channel) outside the repository, writes
# the front-end data files, and trains both packages at once (phone models, then triphones and
# biphones within words over their Gaussians). The corpora's make-up and the figures
# of each run go to packages/<name>/training.log.
#
#   tools/trainer/make_packages.sh [seed] [build dir] [corpus dir]   (defaults: 22, build/release, a
#                                                                     temporary one)
# A corpus dir given is kept, and corpora already in it are reused.
set -euo pipefail
cd "$(dirname "$0")/../.."
seed=${1:-22}
build=${2:-build/release}
count=5000       # training utterances, of which the last 200 are held out
words=1500       # training utterances of the command-word list, for the phones the digits lack
digits=2000      # training utterances of digit strings alone
ohs=1800         # digit strings of tools/corpus/oh-strings.txt, where "oh" repeats and follows "zero"
commands=1500    # strings of the command words of the 41, as many again as the command-word list
evaluation=200   # utterances of the reserved voices
gaussians=64     # the most; they double while the held-out likelihood rises by 0.1 a frame
contexts=10      # occurrences a model in context needs (triphones and biphones within words)
context_prior=10 # frames' worth of the phone's own mixture weights in each model in context
cmake --build "$build" --target mivra-train make_front_end_data
if [[ -n ${3:-} ]]; then
  work=$(realpath -m "$3")
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
corpus() {  # name, then make_corpus.py's options
  local name=$1
  shift
  [[ -f $work/$name/makeup.txt ]] || python3 tools/corpus/make_corpus.py --out "$work/$name" "$@"
}
corpus train --count "$count" --seed "$seed" --vary
corpus words --count "$words" --seed "$((seed + 2))" --vary --word-list tools/corpus/command-words.txt
corpus digits --count "$digits" --seed "$((seed + 3))" --vary --words digits
corpus ohs --count "$ohs" --seed "$((seed + 5))" --vary --sentences tools/corpus/oh-strings.txt
corpus commands --count "$commands" --seed "$((seed + 4))" --vary --words commands
[[ -f $work/prompts/makeup.txt ]] || python3 tools/corpus/prompts.py --out "$work/prompts" --seed "$seed"
corpus eval --count "$evaluation" --seed "$((seed + 1))" --voices eval
corpus eval-floors --count "$evaluation" --seed "$((seed + 1))" --voices eval --floor dither --floor pink:20 --channel band
package() {  # rate, FFT size, filterbank channels, name
  local rate=$1 fft=$2 channels=$3 name=$4
  local out=packages/$name
  rm -rf "$out"
  mkdir -p "$out"
  "$build/tools/front_end_data/make_front_end_data" "$out" "$rate" "$fft" "$channels" 12
  {
    echo "training corpus (make_corpus.py --count $count --seed $seed --vary):"
    cat "$work/train/makeup.txt"
    echo "beside it, the command words (make_corpus.py --count $words --seed $((seed + 2)) --vary --word-list tools/corpus/command-words.txt):"
    cat "$work/words/makeup.txt"
    echo "digit strings (make_corpus.py --count $digits --seed $((seed + 3)) --vary --words digits):"
    cat "$work/digits/makeup.txt"
    echo "digit strings with \"oh\" (make_corpus.py --count $ohs --seed $((seed + 5)) --vary --sentences tools/corpus/oh-strings.txt):"
    cat "$work/ohs/makeup.txt"
    echo "command strings (make_corpus.py --count $commands --seed $((seed + 4)) --vary --words commands):"
    cat "$work/commands/makeup.txt"
    echo "and recorded speech (prompts.py --seed $seed):"
    cat "$work/prompts/makeup.txt"
    "$build/tools/trainer/mivra-train" --corpus "$work/train" --corpus "$work/words" --corpus "$work/prompts" \
      --corpus "$work/digits" --corpus "$work/ohs" --corpus "$work/commands" \
      --dictionary packages/dictionary-wide.txt --rate "$rate" --out "$out" --gaussians "$gaussians" --iterations 4 \
      --held-out 200 --contexts "$contexts" --context-prior "$context_prior" --evaluate "$work/eval" --evaluate "$work/eval-floors"
  } | sed "s|$work/||" >"$out/training.log"
}
# One process a package; their logs are shown when both are done.
package 16000 512 24 digits-16k &
first=$!
package 8000 256 20 digits-8k &
second=$!
wait "$first"
wait "$second"
cat packages/digits-16k/training.log packages/digits-8k/training.log
