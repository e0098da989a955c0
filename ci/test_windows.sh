#!/usr/bin/env bash
# ./build.sh test-windows: cross-builds the conversion core and velmora-convert.exe for 64-bit
# Windows with MinGW-w64, runs them under wine and compares every output byte for byte with the
# native build's; checks that the Windows-only window sources compile against the Qt headers.
# Usage: ci/test_windows.sh BUILD_DIR   (BUILD_DIR holds the native build; the Windows one goes
# into BUILD_DIR/windows, libjpeg-turbo included, so later runs only rebuild what changed).
set -euo pipefail
cd "$(dirname "$0")/.."
source ci/packages.sh

native_build=$(realpath "$1")
work=$native_build/windows
mkdir -p "$work"

install_missing doctest-dev gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix nasm wine wine64 dpkg-dev
enable_sources

# libjpeg-turbo from Debian's own source package of the version Linux links, built with its
# SIMD code: without it the float IDCT rounds differently and the output bytes differ from Linux.
jpeg_version=$(dpkg-query -W -f='${source:Version}' "libjpeg62-turbo-dev:$(dpkg --print-architecture)")
jpeg_root=$work/libjpeg-turbo-${jpeg_version#*:}
if [ ! -f "$jpeg_root/installed" ]; then
  echo "== building libjpeg-turbo $jpeg_version for Windows"
  rm -rf "$jpeg_root"
  mkdir -p "$jpeg_root/source"
  (cd "$jpeg_root/source" && apt_fetch source "libjpeg-turbo=$jpeg_version")
  source_dir=$(find "$jpeg_root/source" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*')
  cmake -S "$source_dir" -B "$jpeg_root/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/x86_64-w64-mingw32.cmake" -DCMAKE_INSTALL_PREFIX="$jpeg_root/install" \
    -DWITH_SIMD=1 -DREQUIRE_SIMD=1 -DENABLE_SHARED=0 -DENABLE_STATIC=1 -DWITH_TURBOJPEG=0 >/dev/null
  cmake --build "$jpeg_root/build" -j "$(nproc)" >/dev/null
  cmake --install "$jpeg_root/build" >/dev/null
  touch "$jpeg_root/installed"
fi

echo "== cross-building the conversion core and velmora-convert.exe"
build=$work/build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_GUI=OFF -DBUILD_TESTING=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/x86_64-w64-mingw32.cmake" \
  -DJPEG_INCLUDE_DIR="$jpeg_root/install/include" -DJPEG_LIBRARY="$jpeg_root/install/lib/libjpeg.a" >/dev/null
cmake --build "$build" -j "$(nproc)" --target velmora-convert
windows_tool=$build/tools/velmora-convert.exe
native_tool=$native_build/tools/velmora-convert

echo "== compiling the Windows-only sources against the Qt headers"
# No Qt for Windows can be installed here: the window's Windows-only files and the core's tests
# are compiled (not linked) against the Linux Qt headers, which is as far as this check goes.
qt_headers=$(qmake6 -query QT_INSTALL_HEADERS)
moc=$(qmake6 -query QT_HOST_LIBEXECS)/moc
moc_dir=$work/moc
mkdir -p "$moc_dir"
syntax_check() {
  x86_64-w64-mingw32-g++-posix -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I. -I"$native_build/generated" \
    -Itests/support -Itests/convert -I"$moc_dir" -isystem "$jpeg_root/install/include" \
    -isystem "$native_build/tests/support/doctest" -isystem "$qt_headers" \
    -isystem "$qt_headers/QtCore" -isystem "$qt_headers/QtGui" -isystem "$qt_headers/QtWidgets" \
    -isystem "$qt_headers/QtTest" "$@"
}
for source in platform/settings_store_win.cpp platform/drive_list_win.cpp platform/crash_reporter_win.cpp \
              tests/support/jpeg_fixture.cpp; do
  syntax_check "$source"
  echo "ok    $source"
done
for source in tests/convert/test_convert_image.cpp tests/convert/test_failures.cpp tests/convert/test_geometry.cpp \
              tests/convert/test_hostile_jpegs.cpp \
              tests/convert/test_jpeg_structure.cpp tests/convert/test_raster.cpp tests/tools/test_velmora_convert.cpp; do
  "$moc" "$source" -o "$moc_dir/$(basename "$source" .cpp).moc"
  syntax_check -DVELMORA_CONVERT='"velmora-convert.exe"' "$source"
  echo "ok    $source"
done

echo "== converting under wine, compared byte for byte with the native build"
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
if [ ! -d "$WINEPREFIX" ]; then
  wine wineboot --init >/dev/null 2>&1 || true
fi
compare=$work/compare
rm -rf "$compare"
"$native_build/tests/tools/write_comparison_fixtures" "$compare/in"
failures=0
fail() {
  echo "FAIL  $*"
  failures=$((failures + 1))
}
# Every output of the two folders must exist in both and be the same bytes.
same_outputs() {
  local label=$1 linux=$2 windows=$3 file
  for file in "$linux"/* "$windows"/*; do
    [ -e "$file" ] || continue
    cmp -s "$linux/${file##*/}" "$windows/${file##*/}" || { fail "$label: ${file##*/} differs"; return; }
  done
  echo "ok    $label: $(find "$linux" -type f | wc -l) files the same"
}
run_both() {
  local label=$1 out=$2; shift 2
  local linux_status=0 windows_status=0
  mkdir -p "$compare/linux/$out" "$compare/windows/$out"
  (cd "$compare/in" && "$native_tool" --keep-going --output "../linux/$out" "$@" -- *.jpg) 2>"$compare/linux/$out.log" ||
    linux_status=$?
  (cd "$compare/in" && wine "$windows_tool" --keep-going --output "..\\windows\\$out" "$@" -- *.jpg) \
    2>"$compare/windows/$out.log" || windows_status=$?
  if [ "$linux_status" != "$windows_status" ]; then
    fail "$label: exit status $linux_status on Linux, $windows_status on Windows"
    cat "$compare/linux/$out.log" "$compare/windows/$out.log"
  fi
  same_outputs "$label" "$compare/linux/$out" "$compare/windows/$out"
}
run_both "fixed size" fixed --fixed
run_both "fixed size, square, colour, -90" fixed-square --fixed --square --background 1a2b3c --rotate -90
run_both "fixed size 5000 x 50, square, not centred" fixed-wide --fixed --width 5000 --height 50 --square --no-center
run_both "fit width 800, quality 100" fit-width --fit-width --width 800 --quality 100
run_both "fit width 500, square, +180" fit-width-square --fit-width --width 500 --square --rotate +180
run_both "fit height 600, +270" fit-height --fit-height --height 600 --rotate +270
run_both "fit height 100, square, not centred, -270" fit-height-square --fit-height --height 100 --square --no-center --rotate -270
run_both "30 %, +90" percent-30 --percent --ratio 30 --rotate +90
run_both "5 %, quality 10" percent-5 --percent --ratio 5 --quality 10
run_both "335 %, square, -180" percent-335 --percent --ratio 335 --square --rotate -180
run_both "50 %, one job" percent-50 --percent --ratio 50 --jobs 1

echo "== Traditional Chinese names with spaces, in the arguments and in folder names"
names=$work/names
rm -rf "$names"
mkdir -p "$names/linux/商品 資料夾" "$names/linux/輸出 資料夾"
cp "$compare/in/photo 640x480.jpg" "$names/linux/商品 資料夾/商品 一.jpg"
cp "$compare/in/grey 300x200.jpg" "$names/linux/商品 資料夾/相片 二.jpg"
cp -r "$names/linux" "$names/windows"
for round in first again; do   # the second round replaces the outputs of the first
  (cd "$names/linux" && "$native_tool" --output "輸出 資料夾" --fit-width --width 500 "商品 資料夾/商品 一.jpg" "商品 資料夾/相片 二.jpg")
  (cd "$names/windows" && wine "$windows_tool" --output "輸出 資料夾" --fit-width --width 500 \
     "商品 資料夾\\商品 一.jpg" "商品 資料夾\\相片 二.jpg") || fail "Chinese names ($round): exit status $?"
  same_outputs "Chinese names ($round)" "$names/linux/輸出 資料夾" "$names/windows/輸出 資料夾"
done
[ -f "$names/windows/輸出 資料夾/NEW_商品 一.jpg" ] || fail "Chinese names: NEW_商品 一.jpg is missing"

echo "== failures reported by the Windows file functions"
status=0
message=$(cd "$names/windows" && wine "$windows_tool" --output "輸出 資料夾" --fixed "不存在.jpg" 2>&1 >/dev/null) || status=$?
if [ "$status" = 1 ] && [[ $message == *'Cannot open file "不存在.jpg".'* ]]; then
  echo "ok    a missing source: $message"
else
  fail "a missing source: status $status, '$message'"
fi
mkdir -p "$names/windows/資料夾 三/NEW_商品 一.jpg"
status=0
message=$(cd "$names/windows" && wine "$windows_tool" --output "資料夾 三" --fixed "商品 資料夾\\商品 一.jpg" 2>&1 >/dev/null) ||
  status=$?
if [ "$status" = 1 ] && [[ $message == *'Cannot create file "資料夾 三\NEW_商品 一.jpg".'* ]]; then
  echo "ok    a destination that is a folder: $message"
else
  fail "a destination that is a folder: status $status, '$message'"
fi
status=0
message=$(cd "$names/windows" && wine "$windows_tool" --output "沒有 資料夾" --fixed "商品 資料夾\\商品 一.jpg" 2>&1 >/dev/null) ||
  status=$?
if [ "$status" != 0 ] && [[ $message == *"'沒有 資料夾'"* ]]; then
  echo "ok    a missing output folder: $message"
else
  fail "a missing output folder: status $status, '$message'"
fi

((failures == 0)) || { echo "$failures checks failed"; exit 1; }

# The window program for Windows, against Qt's DLLs (VELMORA_WINDOWS_QT: build, cached or off).
exec ci/test_windows_window.sh "$native_build"
