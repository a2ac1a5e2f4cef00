#!/bin/sh
# Writes the Java tests' package: the shipped digits-16k models, a label-free digits grammar and
# one with dynamic labels compiled for them, the package's NL grammar, and utterances spoken by
# espeak-ng in a training voice (en-us, speed 160, pitch 50), resampled to 16 kHz by sox and
# padded with 0.3 s of silence.
# Usage: make_package.sh SOURCE_DIR OUT_DIR GRAMMAR_COMPILER NL_GRAMMAR_WRITER
set -eu
src=$1 out=$2 compiler=$3 nlwriter=$4
rm -rf "$out"
mkdir -p "$out"
for entry in "$src"/packages/digits-16k/*; do
  ln -s "$entry" "$out/$(basename "$entry")"
done
{ cat "$src/packages/dictionary.txt"; echo "-pau- -"; } > "$out/dictionary-with-pause.txt"
echo "-" > "$out/pauses.txt"
# Tools report on the standard outputs: shown only when they fail.
quiet() {
  "$@" > "$out/tool.log" 2>&1 || { cat "$out/tool.log"; exit 1; }
}
quiet "$compiler" "$src/packages/grammars/digits.txt" "$out/dictionary-with-pause.txt" \
  "$src/packages/digits-16k/models/inventory" "$out/digits.nodes"
quiet "$compiler" "$src/tests/java/data/labels.grammar" "$out/dictionary-with-pause.txt" \
  "$src/packages/digits-16k/models/inventory" "$out/labels.nodes"
quiet "$nlwriter" "$src/tests/java/data/package_nl.txt" "$out"
speak() {
  espeak-ng -v en-us -s 160 -p 50 -w "$out/raw.wav" "$2"
  sox -R -D "$out/raw.wav" -r 16000 -c 1 -b 16 "$out/$1.wav" pad 0.3 0.3
}
speak one-two-three "one two three"
speak open-help "open help"
rm -f "$out/raw.wav" "$out/tool.log"
