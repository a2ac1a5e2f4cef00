#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a user of the installed library gets:
# the layout, the SONAME, a host built with `cc ... $(pkg-config --cflags --libs mivra)`, a host
# built with find_package(mivra), and the installed demo, each recognising the bundled recording.
#   install_test.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
build=$1 source=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
libdir=$prefix/lib
share=$prefix/share/mivra
for f in lib/libmivra.so lib/libmivra.so.1 include/mivra/mivra.h include/mivra/voxira_status.h \
         include/mivra/audio_format_types.h lib/pkgconfig/mivra.pc lib/cmake/mivra/mivraConfig.cmake \
         lib/cmake/mivra/mivraConfigVersion.cmake lib/cmake/mivra/mivraTargets.cmake bin/mivra-recognize \
         share/mivra/packages/digits-16k/package.configuration share/mivra/packages/digits-16k/models/inventory \
         share/mivra/packages/digits-8k/package.configuration share/mivra/grammars/digits.txt \
         share/mivra/grammars/digits-digits-16k.nodes share/mivra/grammars/digits-digits-8k.nodes \
         share/mivra/dictionary.txt share/mivra/samples/six-four-one.wav; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
# The Java bridge, when the build has it, finds libmivra.so beside it.
if [ -e "$build/trovik.jar" ]; then
  for f in lib/libtrovik.so share/java/trovik.jar; do [ -e "$prefix/$f" ] || fail "not installed: $f"; done
  readelf -d "$libdir/libtrovik.so" | grep -q 'RUNPATH.*\[\$ORIGIN\]' || fail "lib/libtrovik.so's RUNPATH is not \$ORIGIN"
fi
[ -L "$libdir/libmivra.so" ] || fail "lib/libmivra.so is not the development link"
readelf -d "$libdir/libmivra.so" | grep -q 'SONAME.*\[libmivra\.so\.1\]' || fail "SONAME is not libmivra.so.1"
# Nothing of the source or build tree is needed once installed.
if grep -rqs -- "$build" "$prefix/lib/pkgconfig" "$prefix/lib/cmake"; then fail "installed files name the build tree"; fi

wav=$share/samples/six-four-one.wav
expect="six four one"

# A host built with pkg-config.
export PKG_CONFIG_PATH=$libdir/pkgconfig
flags=$(pkg-config --cflags --libs mivra)
include_dir=$(pkg-config --cflags-only-I mivra | sed 's/^ *-I//; s/ *$//')
[ "$(realpath "$include_dir")" = "$(realpath "$prefix/include/mivra")" ] ||
  fail "pkg-config --cflags does not name $prefix/include/mivra: $flags"
case " $flags " in *" -lmivra "*) ;; *) fail "pkg-config --libs lacks -lmivra: $flags" ;; esac
# shellcheck disable=SC2086
cc -std=c11 -Wall -Wextra -pedantic -Werror "$source/tests/host/host.c" $flags -lpthread -o "$work/pkg-config-host"
LD_LIBRARY_PATH=$libdir "$work/pkg-config-host" "$share/packages/digits-16k" "$share/grammars/digits-digits-16k.nodes" \
  "$wav" "$expect" > "$work/pkg-config-host.out" 2>&1 || fail "pkg-config host (see $work/pkg-config-host.out)"
grep -q "answer 1: \"$expect\"" "$work/pkg-config-host.out" || fail "pkg-config host gave no answer \"$expect\""

# A host built with find_package(mivra).
cmake -S "$source/tests/host/cmake-host" -B "$work/cmake-host" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release > "$work/cmake-host.log" 2>&1 || fail "find_package host configure (see $work/cmake-host.log)"
cmake --build "$work/cmake-host" >> "$work/cmake-host.log" 2>&1 || fail "find_package host build (see $work/cmake-host.log)"
if [ -x "$work/cmake-host/host" ]; then
  data=$(cat "$work/cmake-host/data_dir.txt")
  [ "$data" = "$share" ] || fail "mivra_DATA_DIR is $data, not $share"
  "$work/cmake-host/host" "$data/packages/digits-16k" "$data/grammars/digits-digits-16k.nodes" "$wav" "$expect" \
    > "$work/cmake-host.out" 2>&1 || fail "find_package host (see $work/cmake-host.out)"
fi

# The installed demo on the installed data, found through its RUNPATH.
"$prefix/bin/mivra-recognize" --package "$share/packages/digits-16k" --grammar "$share/grammars/digits-digits-16k.nodes" \
  "$wav" > "$work/demo.out" 2>&1 || fail "installed demo (see $work/demo.out)"
grep -q "answer 1: \"$expect\"" "$work/demo.out" || fail "installed demo gave no answer \"$expect\""
"$prefix/bin/mivra-recognize" --package "$share/packages/digits-8k" --grammar "$share/grammars/digits-digits-8k.nodes" \
  --help > /dev/null || fail "installed demo --help"

[ "$failures" -eq 0 ] && echo "install test: all checks passed"
exit "$failures"
