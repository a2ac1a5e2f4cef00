#!/usr/bin/env bash
# The demo's behaviour as a user meets it: answers with rising word times inside the file, the
# exit codes for a bad package, a missing file among good ones and a damaged grammar, --help,
# the library's own lines kept off the answers, and --live through the file loopback.
#   demo_test.sh DEMO SOURCE_DIR GRAMMAR_DIR WORK_DIR
set -uo pipefail
demo=$1 source=$2 grammars=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
package=$source/packages/digits-16k
grammar=$grammars/digits-digits-16k.nodes
wav=$source/packages/samples/six-four-one.wav
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
# run NAME ARGS...: runs the demo with its output in $work/NAME.out and .err; sets $rc.
run() {
  local name=$1
  shift
  timeout 120 "$demo" "$@" > "$work/$name.out" 2> "$work/$name.err"
  rc=$?
}

# The bundled recording: the transcript, its words in order with rising times within the file.
run bundled --package "$package" --grammar "$grammar" "$wav"
[ "$rc" -eq 0 ] || fail "bundled recording: exit $rc"
grep -q '^  answer 1: "six four one"  probability -\?[0-9]*  confidence -\?[0-9]*$' "$work/bundled.out" ||
  fail "bundled recording: no answer line"
words=$(awk '/^    [a-z]/ {print $1}' "$work/bundled.out" | paste -sd' ')
[ "$words" = "six four one" ] || fail "bundled recording: words \"$words\""
# The file's length in seconds from its RIFF header: data bytes / (rate * 2).
length=$(python3 -c "import wave,sys; w=wave.open(sys.argv[1]); print(w.getnframes()/w.getframerate())" "$wav")
awk -v file_length="$length" '
  /^    [a-z]/ { start = $2; end = $5
               if (start + 0 > end + 0) bad = bad " " $1 " ends before it starts"
               if (start + 0 < last + 0) bad = bad " " $1 " starts before the word before it ends"
               if (end + 0 > file_length + 0) bad = bad " " $1 " ends after the file"
               last = end; n++ }
  END { if (n != 3 || bad != "") { print "times:" bad " (" n " words)"; exit 1 } }' "$work/bundled.out" ||
  fail "bundled recording: word times"
# The library's own progress lines stay off the answers.
grep -q "REC_RESULT\|AUDIOCHECK" "$work/bundled.out" "$work/bundled.err" && fail "library lines without --verbose"
run verbose --verbose --package "$package" --grammar "$grammar" "$wav"
[ "$rc" -eq 0 ] || fail "--verbose: exit $rc"
grep -q "REC_RESULT: 'six four one'" "$work/verbose.err" || fail "--verbose: library lines not on the standard error"
grep -q "REC_RESULT" "$work/verbose.out" && fail "--verbose: library lines among the answers"

# A package that is not there.
run no_package --package "$work/no-such-dir" --grammar "$grammar" "$wav"
[ "$rc" -eq 1 ] || fail "missing package: exit $rc"
grep -q "mivra-recognize: cannot read the package" "$work/no_package.err" || fail "missing package: no message"

# A missing file between two good ones: both good ones recognised, a message, exit 1.
run missing_file --package "$package" --grammar "$grammar" "$wav" "$work/absent.wav" "$wav"
[ "$rc" -eq 1 ] || fail "missing file: exit $rc"
grep -q "absent.wav" "$work/missing_file.err" || fail "missing file: no message naming it"
[ "$(grep -c 'answer 1: "six four one"' "$work/missing_file.out")" -eq 2 ] || fail "missing file: good files not recognised"

# A truncated grammar file.
head -c 700 "$grammar" > "$work/truncated.nodes"
run truncated --package "$package" --grammar "$work/truncated.nodes" "$wav"
[ "$rc" -eq 1 ] || fail "truncated grammar: exit $rc"
grep -q "mivra-recognize: cannot open a recognizer" "$work/truncated.err" || fail "truncated grammar: no message"

# Usage.
run help --help
[ "$rc" -eq 0 ] || fail "--help: exit $rc"
grep -q "^usage: mivra-recognize --package DIR --grammar FILE" "$work/help.out" || fail "--help: no usage"
grep -q -- "--live" "$work/help.out" || fail "--help: no --live"
run no_files --package "$package" --grammar "$grammar"
[ "$rc" -eq 1 ] || fail "no files: exit $rc"
grep -q "^usage:" "$work/no_files.err" || fail "no files: no usage"
run bad_count --package "$package" --grammar "$grammar" --live --count 0
[ "$rc" -eq 1 ] || fail "--count 0: exit $rc"

# Live speech through the file loopback: two utterances with a pause between, --count 2.
loopback=$work/loopback
mkdir -p "$loopback"
cp "$wav" "$loopback/speech.wav"
printf -- '-pause:500\nspeech.wav\n-pause:1500\nspeech.wav\n-pause:1500\n' > "$loopback/input.list"
VOXIRA_AUDIO_LOOPBACK=$loopback run live --package "$package" --grammar "$grammar" --live --count 2
[ "$rc" -eq 0 ] || fail "--live: exit $rc"
[ "$(grep -c '^utterance [12]:$' "$work/live.out")" -eq 2 ] || fail "--live: not two utterances"
[ "$(grep -c 'answer 1: "six four one"' "$work/live.out")" -eq 2 ] || fail "--live: answers"
# Without a capture device (none on this machine, and no loopback), a message and exit 1.
if [ ! -e /proc/asound/cards ] || grep -q "no soundcards" /proc/asound/cards; then
  run no_device --package "$package" --grammar "$grammar" --live --count 1
  [ "$rc" -eq 1 ] || fail "--live without a device: exit $rc"
  grep -q "cannot open the capture device" "$work/no_device.err" || fail "--live without a device: no message"
fi

[ "$failures" -eq 0 ] && echo "demo test: all checks passed"
exit "$failures"
