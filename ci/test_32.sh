#!/usr/bin/env bash
# ./build.sh test-32: builds the conversion core, velmora-convert and their tests for 32-bit x86
# (i386) and runs them, natively where the kernel runs 32-bit programs, otherwise under qemu-i386;
# then converts generated pictures whose size the 32-bit build rounds differently from the 64-bit one.
# Usage: ci/test_32.sh BUILD_DIR   (BUILD_DIR holds the native build; the i386 one goes to BUILD_DIR/i386).
set -euo pipefail
cd "$(dirname "$0")/.."
source ci/packages.sh

native_build=$(realpath "$1")
work=$native_build/i386
mkdir -p "$work"

enable_i386
install_missing doctest-dev g++-i686-linux-gnu libjpeg62-turbo-dev:i386 libqt6core6:i386 libqt6test6:i386 libjpeg-turbo-progs

# Qt's i386 development files cannot be installed beside the amd64 ones (qmake6 and the Qt tools
# would have to go), so they are unpacked into the build folder; the host's moc serves both.
qt_version=$(dpkg-query -W -f='${Version}' libqt6core6:i386)
qt_root=$work/qt-$qt_version
if [ ! -f "$qt_root/unpacked" ]; then
  echo "== unpacking Qt $qt_version development files for i386"
  rm -rf "$qt_root"
  mkdir -p "$qt_root/debs"
  (cd "$qt_root/debs" && apt_fetch download "qt6-base-dev:i386=$qt_version" "qmake6:i386=$qt_version" \
     "libqt6core6:i386=$qt_version" "libqt6test6:i386=$qt_version")
  for deb in "$qt_root"/debs/*.deb; do dpkg-deb -x "$deb" "$qt_root"; done
  rm -rf "$qt_root"/usr/lib/i386-linux-gnu/cmake/Qt6*Tools
  touch "$qt_root/unpacked"
fi

emulator=()
probe=$work/probe
echo 'int main(void) { return 0; }' | i686-linux-gnu-gcc -x c - -o "$probe"
if ! "$probe" 2>/dev/null; then
  install_missing qemu-user qemu-user-binfmt
  emulator=(-DCMAKE_CROSSCOMPILING_EMULATOR=qemu-i386)
fi

build=$work/build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_GUI=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/i686-linux-gnu.cmake" -DCMAKE_PREFIX_PATH="$qt_root/usr" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
  "${emulator[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

echo "== the 32-bit rounding, end to end"
run() {
  if ((${#emulator[@]})); then qemu-i386 "$@"; else "$@"; fi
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
