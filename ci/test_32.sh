#!/usr/bin/env bash
# ./build.sh test-32: builds the conversion core, velmora-convert and their tests for 32-bit x86
# (i386, the "i386" CMake preset) and runs them, natively where the kernel runs 32-bit programs,
# otherwise under qemu-i386; then converts generated pictures whose size the 32-bit build rounds
# differently from the 64-bit one. Every program the tests start goes through the same choice:
# ctest puts the emulator before each test program, and the tests put it before velmora-convert.
#   VELMORA_FORCE_EMULATOR=1   run under qemu-i386 even where the kernel could run them natively
# Usage: ci/test_32.sh BUILD_DIR   (BUILD_DIR holds the native build; the i386 one goes to BUILD_DIR/i386).
set -euo pipefail
cd "$(dirname "$0")/.."
source ci/packages.sh

native_build=$(realpath "$1")
work=$native_build/i386
mkdir -p "$work"

enable_i386
# The picture formats' libraries of the same Debian for i386 (multiarch), so the 32-bit build
# reads and tests every format as the 64-bit one does.
install_missing doctest-dev g++-i686-linux-gnu libjpeg62-turbo-dev:i386 libjpeg-turbo-progs \
  libpng-dev:i386 libgif-dev:i386 libtiff-dev:i386 libwebp-dev:i386 libheif-dev:i386 liblcms2-dev:i386

emulator=()
probe=$work/probe
echo 'int main(void) { return 0; }' | i686-linux-gnu-gcc -x c - -o "$probe"
if [ "${VELMORA_FORCE_EMULATOR:-0}" != 0 ]; then
  echo "== running the 32-bit programs under qemu-i386, as VELMORA_FORCE_EMULATOR asks"
  emulator=(qemu-i386)
elif ! "$probe" 2>/dev/null; then
  echo "== this kernel runs no 32-bit programs: running them under qemu-i386"
  emulator=(qemu-i386)
fi
((${#emulator[@]} == 0)) || install_missing qemu-user

build=$work/build
# The emulator is set, or cleared, on every run: the cache keeps the previous run's choice.
cmake --preset i386 -B "$build" -DCMAKE_CROSSCOMPILING_EMULATOR="${emulator[*]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

echo "== the 32-bit rounding, end to end"
run() {
  "${emulator[@]}" "$@"
}
# Prints WIDTHxHEIGHT of a JPEG.
jpeg_size() {
  rdjpgcom -verbose "$1" | sed -n 's/^JPEG image is \([0-9]*\)w \* \([0-9]*\)h.*/\1x\2/p'
}
pictures=$work/pictures
rm -rf "$pictures"
"$native_build/tests/tools/write_comparison_fixtures" "$pictures/in"
failures=0
# picture, per cent, size from the 32-bit build, size from the 64-bit build
while IFS='|' read -r picture percent size32 size64; do
  for bits in 32 64; do
    out=$pictures/out$bits-$percent
    mkdir -p "$out"
    if [ $bits = 32 ]; then
      run "$build/tools/velmora-convert" --output "$out" --percent --ratio "$percent" "$pictures/in/$picture"
      expected=$size32
    else
      "$native_build/tools/velmora-convert" --output "$out" --percent --ratio "$percent" "$pictures/in/$picture"
      expected=$size64
    fi
    actual=$(jpeg_size "$out/NEW_$picture")
    if [ "$actual" = "$expected" ]; then
      echo "ok    $bits-bit: $picture at $percent % gives $actual"
    else
      echo "FAIL  $bits-bit: $picture at $percent % gives $actual, not $expected"
      failures=$((failures + 1))
    fi
  done
done <<'TABLE'
rounding 525x350.jpg|30|157x105|158x105
rounding 1005x350.jpg|30|301x105|302x105
tiny 10x50.jpg|15|1x7|2x8
tall 333x777.jpg|50|166x388|166x388
TABLE
((failures == 0)) || { echo "$failures sizes wrong"; exit 1; }
