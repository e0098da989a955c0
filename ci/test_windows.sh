#!/usr/bin/env bash
# ./build.sh test-windows: cross-builds the conversion core, velmora-convert.exe and the core's
# tests for 64-bit Windows with MinGW-w64 (the "windows-x86_64" CMake preset) and runs the tests
# under wine (CMAKE_CROSSCOMPILING_EMULATOR); converts a table of pictures under wine and compares
# every output byte for byte with the native build's; checks that the Windows-only window sources
# compile against the Qt headers. Every picture format is compiled in: the libraries are built for
# Windows once into the cache (ci/windows_deps.sh), libheif and libde265 as DLLs that wine finds
# through WINEPATH, with the MinGW runtime DLLs they import.
# Usage: ci/test_windows.sh BUILD_DIR   (BUILD_DIR holds the native build; the Windows one goes
# into BUILD_DIR/windows; libjpeg-turbo for Windows is built once into the machine's cache, see
# ci/windows_deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source ci/windows_deps.sh

native_build=$(realpath "$1")
work=$native_build/windows
mkdir -p "$work"

install_missing doctest-dev gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix nasm wine wine64 dpkg-dev
enable_sources
jpeg=$(jpeg_root x86_64)
picture_libs=$(windows_picture_libs x86_64)
wine_dirs=()
mapfile -t wine_dirs < <(windows_picture_dll_dirs x86_64
  for dll in libstdc++-6.dll libwinpthread-1.dll; do dirname "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)")"; done)
WINEPATH=$(for dir in "${wine_dirs[@]}"; do printf 'Z:%s;' "${dir//\//\\}"; done)
export WINEPATH

export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
if [ ! -d "$WINEPREFIX" ]; then
  wine wineboot --init >/dev/null 2>&1 || true
fi

echo "== cross-building the conversion core, velmora-convert.exe and their tests"
build=$work/build
cmake --preset windows-x86_64 -B "$build" \
  -DJPEG_INCLUDE_DIR="$jpeg/include" -DJPEG_LIBRARY="$jpeg/lib/libjpeg.a" -DVELMORA_WINDOWS_LIBS="$picture_libs" |
  grep 'Picture formats read'
cmake --build "$build" -j "$(nproc)"
windows_tool=$build/tools/velmora-convert.exe
native_tool=$native_build/tools/velmora-convert

echo "== the core's tests under wine"
# Under a loaded machine wine now and then fails to start a child process (status -1, no output);
# a test that fails twice in a row fails.
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --repeat until-pass:2

echo "== compiling the Windows-only window sources against the Qt headers"
# The window's Windows-only files are compiled (not linked) against the Linux Qt headers.
qt_headers=$(qmake6 -query QT_INSTALL_HEADERS)
syntax_check() {
  x86_64-w64-mingw32-g++-posix -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I. -I"$native_build/generated" \
    -isystem "$jpeg/include" -isystem "$qt_headers" -isystem "$qt_headers/QtCore" -isystem "$qt_headers/QtGui" \
    -isystem "$qt_headers/QtWidgets" "$@"
}
for source in system/settings_store_win.cpp widgets/drive_list_win.cpp system/crash_reporter_win.cpp; do
  syntax_check "$source"
  echo "ok    $source"
done

echo "== converting under wine, compared byte for byte with the native build"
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
  (cd "$compare/in" && "$native_tool" --keep-going --output "../linux/$out" "$@" -- *) 2>"$compare/linux/$out.log" ||
    linux_status=$?
  (cd "$compare/in" && wine "$windows_tool" --keep-going --output "..\\windows\\$out" "$@" -- *) \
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
