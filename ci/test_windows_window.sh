#!/usr/bin/env bash
# The window program for Windows, after ci/test_windows.sh's checks of the conversion core: per
# architecture velmora.exe and velmora-convert.exe built against Qt's DLLs from the cache, their
# PE headers, manifest and import tables inspected, the zip and the installer made; where the
# machine runs the architecture's programs (x86_64 under wine), the window's tests run with the
# package's plugins, the installer installs in Traditional Chinese and registers "Open with", the
# installed velmora.exe starts on Xvfb with openbox (screenshot left for a look), saves its
# settings into wine's registry at closing, starts again through "Open with" on a picture, and
# the uninstaller removes what was installed and registered; then once more in English.
# Usage: ci/test_windows_window.sh BUILD_DIR   (the builds go into BUILD_DIR/windows-window/ARCH)
# Where Qt for an architecture is not in the cache, the prebuilt archive beside the clone
# (../shared/qt-windows/qt-<version>-<arch>.tar.zst) is unpacked if there is one; otherwise
# VELMORA_WINDOWS_QT says what to do:
#   build (the default) builds it first (see the README for how long that takes);
#   cached skips that architecture's window checks, saying so;  off skips these checks entirely.
# VELMORA_WINDOWS_DISPLAY is the X display for the window (default :24).
set -euo pipefail
cd "$(dirname "$0")/.."
source ci/windows_window.sh

native_build=$(realpath "$1")
mode=${VELMORA_WINDOWS_QT:-build}
display=${VELMORA_WINDOWS_DISPLAY:-:24}
if [ "$mode" = off ]; then
  echo "== SKIPPED: the window for Windows (VELMORA_WINDOWS_QT=off)"
  exit 0
fi
install_window_tools
install_missing xvfb openbox xdotool imagemagick fonts-noto-cjk locales
# wine takes Windows' language from the locale, which glibc must have for the installer's
# Traditional Chinese to be checked.
if ! locale -a | grep -qix 'zh_TW.utf8'; then
  as_root localedef -i zh_TW -f UTF-8 zh_TW.UTF-8
fi

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
# Qt's offscreen platform on Windows reads fonts from one folder only: Debian's Noto CJK, so that
# the tests measure the Chinese captions in a real font (wine passes QT_ variables by this name).
export WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\opentype\noto'
failures=0
screen_pids=""
fail() {
  echo "FAIL  $*"
  failures=$((failures + 1))
}

# The DLLs no package carries must be Windows' own: wine has one of each name.
check_system_dlls() {
  local list=$1 name
  while read -r name; do
    # API sets (api-ms-win-*, ext-ms-*) are names Windows' loader maps onto its own DLLs; no file has them.
    [[ ${name,,} == api-ms-win-* || ${name,,} == ext-ms-* ]] && continue
    [ -n "$(find "$WINEPREFIX/drive_c/windows/system32" -maxdepth 1 -iname "$name" -print -quit)" ] ||
      fail "$name is imported but neither shipped nor part of Windows"
  done <"$list"
}

# inspect ARCH BUILD: the programs are of the architecture, velmora.exe a window program that
# loads Qt and the runtime as DLLs, velmora-convert.exe a console program whose import table names
# no DLL of Qt or the runtime (it links the runtime statically), only libheif.dll beside Windows'
# own (libheif.dll in turn imports libde265.dll and the runtime's DLLs the package carries).
inspect() {
  local arch=$1 build=$2 format subsystem imports
  [ "$arch" = x86_64 ] && format=pei-x86-64 || format=pei-i386
  for program in velmora velmora-convert; do
    x86_64-w64-mingw32-objdump -f "$build/$([ $program = velmora ] && echo app || echo tools)/$program.exe" |
      grep -q "file format $format" || fail "$arch: $program.exe is not $format"
  done
  subsystem=$(x86_64-w64-mingw32-objdump -p "$build/app/velmora.exe" | sed -n 's/^Subsystem[[:space:]]*//p')
  [[ $subsystem == *"Windows GUI"* ]] || fail "$arch: velmora.exe's subsystem is $subsystem, not Windows GUI"
  subsystem=$(x86_64-w64-mingw32-objdump -p "$build/tools/velmora-convert.exe" | sed -n 's/^Subsystem[[:space:]]*//p')
  [[ $subsystem == *"Windows CUI"* ]] || fail "$arch: velmora-convert.exe's subsystem is $subsystem, not console"
  imports=$(dll_imports "$build/app/velmora.exe" | tr '\n' ' ')
  for dll in Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll; do
    [[ " $imports " == *" $dll "* ]] || fail "$arch: velmora.exe does not import $dll ($imports)"
  done
  # Its manifest: per-monitor DPI awareness as Qt 6 sets it, long paths, Windows 7 to 11.
  local manifest
  manifest=$(wrestool -x --raw --type=24 --name=1 "$build/app/velmora.exe" 2>/dev/null) || true
  python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parseString(sys.stdin.buffer.read())' <<<"$manifest" ||
    fail "$arch: velmora.exe has no well-formed manifest"
  for needed in '>PerMonitorV2, PerMonitor</dpiAwareness>' '>true/pm</dpiAware>' '>true</longPathAware>' \
                '35138b9a-5d96-4fbd-8e2d-a2440225f93a' '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a'; do
    [[ $manifest == *"$needed"* ]] || fail "$arch: velmora.exe's manifest lacks $needed"
  done
  imports=$(dll_imports "$build/tools/velmora-convert.exe" | tr '\n' ' ')
  [[ $imports != *Qt6* && $imports != *libstdc++* && $imports != *libgcc* && $imports != *winpthread* ]] ||
    fail "$arch: velmora-convert.exe should need no DLL of Qt or the runtime ($imports)"
  [[ " $imports " == *" libheif.dll "* ]] || fail "$arch: velmora-convert.exe does not import libheif.dll ($imports)"
  echo "ok    $arch: velmora.exe (Windows GUI) imports $(dll_imports "$build/app/velmora.exe" | grep -ic -e '^qt6' -e '^lib') DLLs of Qt and the runtime; velmora-convert.exe (console) imports: $imports"
}

# zip_matches ZIP STAGE: the zip holds exactly the staged files.
zip_matches() {
  diff <(unzip -Z1 "$1" | grep -v '/$' | sed 's|^[^/]*/||' | sort) \
       <(cd "$2" && find . -type f | sed 's|^\./||' | sort) >/dev/null || fail "$(basename "$1") differs from its folder"
}

# run_window EXE SHOT [ARG...]: starts the program in its own folder on the display, waits for its
# window, takes the screenshot SHOT and closes the window as a user would (the window manager's close).
run_window() {
  local exe=$1 shot=$2 window="" pid
  shift 2
  (cd "$(dirname "$exe")" && DISPLAY=$display exec wine "$exe" "$@") >"$shot.log" 2>&1 &
  pid=$!
  for _ in $(seq 120); do
    window=$(DISPLAY=$display xdotool search --onlyvisible --name 'TX3920' 2>/dev/null | head -1) || true
    [ -n "$window" ] && break
    sleep 1
  done
  if [ -z "$window" ]; then
    fail "no window of $exe within 120 s"; cat "$shot.log"
    kill "$pid" 2>/dev/null || true
    wineserver -k || true
    return
  fi
  sleep 5   # the idle handler restores the settings and the thumbnails fill in
  DISPLAY=$display import -window root "$shot"
  DISPLAY=$display xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
  for _ in $(seq 60); do kill -0 "$pid" 2>/dev/null || break; sleep 1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$exe did not end within 60 s of closing its window"
    kill "$pid" 2>/dev/null || true
    wineserver -k || true
  fi
  wineserver -w
  echo "ok    $exe showed its window: $shot (look at it)"
}

# The settings written at closing, with the registry types the program has always used.
check_registry() {
  local values
  values=$(wine reg query 'HKCU\Zelq\Quenrik' 2>/dev/null | tr -d '\r') || { fail "no key HKCU\\Zelq\\Quenrik"; return; }
  local expected=("SED_Q +REG_SZ +90" "CBX_CENTER +REG_DWORD +0x0" "PAL_LEFT_Width +REG_DWORD +0xa0"
                  "FORM_MAX +REG_SZ +wsNormal" "CBX_DRIVER +REG_SZ +[A-Z]$" "PAL_BGCOLOR +REG_SZ +16777215")
  for value in "${expected[@]}"; do
    grep -Eq "^ +$value" <<<"$values" || fail "registry: no value matching '$value' in: $values"
  done
  local count stored
  # As many values as the window's table of stored settings holds.
  stored=$(sed -n 's/.*std::array<const StoredSetting\*, \([0-9]*\)> kStoredSettings.*/\1/p' app/form_settings.cpp)
  count=$(grep -c 'REG_' <<<"$values")
  [ "$count" = "$stored" ] || fail "registry: $count values, not $stored"
  echo "ok    the settings are in wine's registry under HKCU\\Zelq\\Quenrik ($count values)"
}

# reg_text KEY: the key and everything below it as wine's registry export writes it, in UTF-8
# (reg query writes in the console's code page, which has no Chinese under LC_ALL=C.UTF-8).
reg_text() {
  local file
  file=$(mktemp)
  if wine reg export "$1" "$(winepath -w "$file")" /y >/dev/null 2>&1; then
    iconv -f UTF-16 -t UTF-8 "$file" | tr -d '\r'
  fi
  rm -f "$file"
}

# The extensions of every picture type the window reads: its 所有圖片 patterns.
picture_extensions() {
  sed -n '/allPicturesPattern()$/,/^}/p' browser/form_browser.cpp | grep -o '\*\.[a-z]*' | sed 's/^\*//' | sort -u
}

# check_open_with DIR: the "Open with" registration under the user's classes for the program
# installed in DIR (a Windows path): the application with its name, icon, command and every
# picture type it reads, the ProgID, and the ProgID among each type's OpenWithProgids, without
# taking any type's default.
check_open_with() {
  local dir=$1 app progid command ext types
  command="\"$dir\\velmora.exe\" \"%1\""
  app=$(reg_text 'HKCU\Software\Classes\Applications\velmora.exe')
  [ -n "$app" ] || { fail "no HKCU\\Software\\Classes\\Applications\\velmora.exe"; return; }
  grep -q '^"FriendlyAppName"="Velmora 網拍轉圖"$' <<<"$app" || fail "open with: no Chinese FriendlyAppName in: $app"
  grep -qxF "@=\"${dir//\\/\\\\}\\\\velmora.exe,0\"" <<<"$app" || fail "open with: DefaultIcon is not velmora.exe's: $app"
  types=$(sed -n '/\\SupportedTypes\]$/,/^$/p' <<<"$app" | sed -n 's/^"\(\.[a-z]*\)"=""$/\1/p' | sort)
  [ "$types" = "$(picture_extensions)" ] ||
    fail "open with: SupportedTypes $(echo $types) are not the window's types $(picture_extensions | tr '\n' ' ')"
  for key in 'Applications\velmora.exe' 'Velmora.Picture'; do
    [ "$(wine reg query "HKCU\\Software\\Classes\\$key\\shell\\open\\command" /ve | tr -d '\r' | sed -n 's/.*REG_SZ *//p')" = "$command" ] ||
      fail "open with: $key's command is not $command"
  done
  progid=$(reg_text 'HKCU\Software\Classes\Velmora.Picture')
  grep -q '^"FriendlyTypeName"=' <<<"$progid" || fail "open with: the ProgID has no FriendlyTypeName: $progid"
  for ext in $(picture_extensions); do
    wine reg query "HKCU\\Software\\Classes\\$ext\\OpenWithProgids" /v Velmora.Picture >/dev/null 2>&1 ||
      fail "open with: $ext does not list Velmora.Picture among its OpenWithProgids"
    ! reg_text "HKCU\\Software\\Classes\\$ext" | grep -qi '^@="velmora' ||
      fail "open with: Velmora took $ext's default program: $(reg_text "HKCU\\Software\\Classes\\$ext")"
  done
  echo "ok    open with: Applications\\velmora.exe for $(picture_extensions | wc -l) types, ProgID Velmora.Picture in each type's OpenWithProgids"
}

# check_no_registration BEFORE: the user's classes are again as BEFORE (their export before
# installing): nothing of Velmora left, nothing of another program's taken away.
check_no_registration() {
  local changed
  changed=$(diff <(echo "$1") <(echo "$(reg_text 'HKCU\Software\Classes')")) ||
    fail "the uninstaller did not leave HKCU\\Software\\Classes as it was: $changed"
}

for arch in x86_64 i686; do
  echo "== the window for Windows ($arch)"
  if ! qt_cache_ready "$arch"; then
    if qt_build_running "$arch"; then
      echo "SKIPPED: Qt for Windows ($arch) is being built by another process right now; its window checks are skipped."
      continue
    elif [ -f "$(qt_archive "$arch")" ]; then
      echo "== Qt for Windows ($arch) is not in the cache: unpacking $(realpath "$(qt_archive "$arch")")"
    elif [ "$mode" = cached ]; then
      echo "SKIPPED: Qt for Windows ($arch) is neither in the cache $velmora_cache/qt-$qt_version-$arch nor in" \
           "$(qt_archive "$arch"); its window checks are skipped. Build it with: bash -c 'source ci/windows_deps.sh; qt_root $arch'"
      continue
    else
      echo "== Qt for Windows ($arch) is not in the cache: building it (see the README for how long that takes)"
    fi
  fi
  build=$native_build/windows-window/$arch
  export WINEPREFIX=$native_build/windows-window/wine
  if [ ! -d "$WINEPREFIX/drive_c/windows/system32" ]; then
    # wine makes the prefix's own folder but not the folders above it.
    mkdir -p "$(dirname "$WINEPREFIX")"
    wine wineboot --init >/dev/null 2>&1
    wineserver -w
  fi
  packages=$native_build/windows-packages
  if [ "$arch" = x86_64 ]; then
    window_build "$arch" "$build"
  else
    window_build "$arch" "$build" velmora velmora-convert
  fi
  inspect "$arch" "$build"
  package_windows "$arch" "$build" "$packages"
  stage=$build/package/Velmora-$velmora_version-$arch
  zip_matches "$packages/velmora-$velmora_version-windows-$arch.zip" "$stage"
  check_system_dlls "$stage.system-dlls"
  echo "ok    $arch: the package holds $(find "$stage" -name '*.dll' | wc -l) DLLs: $(cd "$stage" && find . -name '*.dll' | sed 's|^\./||' | sort | tr '\n' ' ')"

  # A 32-bit Windows program runs under wine only with wine's 32-bit half, which needs a kernel
  # that runs 32-bit programs; without them the i686 build is built and inspected, not run.
  if ! (cd "$build/tools" && timeout 120 wine ./velmora-convert.exe --version >/dev/null 2>&1); then
    echo "NOT RUN: this machine runs no $arch Windows program (wine without its 32-bit half, or a kernel without" \
         "32-bit support); the $arch build was built and inspected only."
    continue
  fi

  echo "== the window's tests under wine ($arch, offscreen, with the package's plugins)"
  cmake --build "$build" -j "$(nproc)"
  stage_test_plugins "$arch" "$build"
  WINEPATH=$(wine_path "$arch") ctest --test-dir "$build" -j "$(nproc)" --repeat until-pass:2 -E '^data\.' || {
    # Qt's tests print nothing to a pipe under wine: each failed one runs again into a file.
    while read -r failed; do
      name=${failed#*:}
      exe=$(find "$build/tests" -name "${name/./_}.exe" -print -quit)
      [ -n "$exe" ] || continue
      (cd "$(dirname "$exe")" && WINEPATH=$(wine_path "$arch") WINEQT_QPA_PLATFORM=offscreen \
        wine "$exe" -o "$exe.txt,txt" >/dev/null 2>&1) || true
      grep -E '^(FAIL|XPASS|QFATAL|Totals)' -A2 "$exe.txt" || true
    done <"$build/Testing/Temporary/LastTestsFailed.log"
    fail "$arch: the window's tests under wine"
  }

  echo "== installing, starting, closing and uninstalling under wine ($arch, display $display)"
  if [ -z "$screen_pids" ]; then
    Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
    screen_pids=$!
    sleep 2
    DISPLAY=$display openbox >/dev/null 2>&1 &
    screen_pids+=" $!"
    trap 'kill $screen_pids 2>/dev/null || true' EXIT
    sleep 2
  fi
  # wine's desktop belongs to the wine session that opened it: one opened without a display (by
  # the tests) hides every later window, so this part runs in a session of its own on the display.
  wineserver -k 2>/dev/null || true
  wineserver -w
  export DISPLAY=$display
  wine reg delete 'HKCU\Zelq\Quenrik' /f >/dev/null 2>&1 || true
  setup=$packages/velmora-$velmora_version-windows-$arch-setup.exe
  start_menu=$(winepath -u "$(wine cmd /c echo %APPDATA% | tr -d '\r')")/Microsoft/Windows/Start\ Menu/Programs
  uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora'
  # Another program's registrations, which the uninstaller must leave: a default program for
  # .png and another entry in .gif's OpenWithProgids.
  wine reg add 'HKCU\Software\Classes\.png' /ve /d pngfile /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Classes\.gif\OpenWithProgids' /v Other.Picture /t REG_NONE /f >/dev/null 2>&1
  classes=$(reg_text 'HKCU\Software\Classes')
  # A Traditional Chinese Windows gets the installer in Chinese, the Start-menu entry with its
  # Chinese name and the registration for "Open with".
  LC_ALL=zh_TW.UTF-8 wine "$setup" /S
  wineserver -w
  installed=$(wine reg query "$uninstall_key" /v InstallLocation | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
  installed_unix=$(winepath -u "$installed" 2>/dev/null)
  [[ $installed == *'\AppData\Local\Programs\Velmora' ]] || fail "installed into '$installed'"
  diff <(cd "$installed_unix" && find . -type f ! -name uninstall.exe | sort) <(cd "$stage" && find . -type f | sort) ||
    fail "the installed files differ from the package's"
  [ -f "$start_menu/Velmora 網拍轉圖.lnk" ] || fail "no Chinese Start-menu entry: $(ls "$start_menu")"
  check_open_with "$installed"
  # Started from where it was installed, with nothing but what the installer put there.
  run_window "$installed_unix/velmora.exe" "$native_build/windows-window/velmora-$arch.png"
  check_registry

  # Opened on a file through the registered command, from another folder: it starts in the file's
  # folder with that file current, which the settings written at closing show.
  opened="$native_build/windows-window/開啟 方式"
  rm -rf "$opened"
  mkdir -p "$opened"
  for name in a b c d; do convert -size 64x48 xc:gray "$opened/$name.jpg"; done
  wine reg delete 'HKCU\Zelq\Quenrik' /f >/dev/null 2>&1 || true
  command=$(wine reg query 'HKCU\Software\Classes\Applications\velmora.exe\shell\open\command' /ve |
            tr -d '\r' | sed -n 's/.*REG_SZ *//p')
  [[ $command == '"'*'" "%1"' ]] || fail "open with: the command '$command' is not \"program\" \"%1\""
  command=${command#\"}
  run_window "$(winepath -u "${command%%\"*}")" "$native_build/windows-window/velmora-$arch-open-with.png" \
    "$(winepath -w "$opened/c.jpg")"
  settings=$(reg_text 'HKCU\Zelq\Quenrik')
  grep -qF "開啟 方式" <<<"$(grep -i '^"DIR_SOURCE"=' <<<"$settings")" ||
    fail "open with: the window did not start in the file's folder: $(grep -i '^"DIR_SOURCE"=' <<<"$settings")"
  grep -qx '"IDX"="2"' <<<"$settings" || fail "open with: c.jpg was not current: $(grep -i '^"IDX"=' <<<"$settings")"
  echo "ok    open with: started by the registered command on c.jpg, in its folder with c.jpg current"

  wine "$installed_unix/uninstall.exe" /S
  wineserver -w
  [ ! -e "$installed_unix" ] || fail "the uninstaller left $installed_unix: $(find "$installed_unix" | head)"
  [ -z "$(find "$start_menu" -iname 'Velmora*')" ] || fail "the uninstaller left the Start-menu entry"
  ! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the uninstaller left its registry key"
  check_no_registration "$classes"

  # Elsewhere the installer speaks English and names the entry so.
  LC_ALL=C.UTF-8 wine "$setup" /S
  wineserver -w
  [ -f "$start_menu/Velmora.lnk" ] || fail "no English Start-menu entry: $(ls "$start_menu")"
  wine "$installed_unix/uninstall.exe" /S
  wineserver -w
  [ ! -e "$installed_unix" ] && [ -z "$(find "$start_menu" -iname 'Velmora*')" ] || fail "the English uninstall left files"
  check_no_registration "$classes"
  echo "ok    $arch: installed per user into $installed in Chinese and in English, started from there and from" \
       "\"Open with\", uninstalled without a trace"
done

((failures == 0)) || { echo "$failures checks failed"; exit 1; }
