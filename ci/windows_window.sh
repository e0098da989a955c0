# Sourced by ci/test_windows_window.sh and packaging/windows/package.sh: the window program for
# Windows, built against the cached Qt's DLLs, and the folder a package is made of.
source "$(dirname "${BASH_SOURCE[0]}")/windows_deps.sh"

velmora_version=$(sed -n 's/^project(Velmora VERSION \([0-9.]*\).*/\1/p' "$project_root/CMakeLists.txt")

install_window_tools() {
  install_windows_toolchains
  install_missing icoutils librsvg2-bin nsis zip unzip qt6-translations-l10n
}

# qt_cache_ready ARCH: true when Qt for ARCH is built and installed in the cache.
qt_cache_ready() {
  [ -f "$velmora_cache/qt-$qt_version-$1/installed" ]
}

# qt_build_running ARCH: true when another process is building Qt for ARCH right now (its build
# log was written lately); qt_root must then not be run, or two builds would share one folder.
qt_build_running() {
  [ -n "$(find "$velmora_cache/qt-build-$1" -maxdepth 1 -name '*.log' -mmin -30 2>/dev/null)" ]
}

# runtime_dirs ARCH: the folders of the MinGW runtime's DLLs (libstdc++, libgcc, winpthread).
runtime_dirs() {
  local cxx
  cxx=$(mingw_triplet "$1")-g++-posix
  dirname "$(realpath "$("$cxx" -print-file-name=libstdc++-6.dll)")"
  dirname "$(realpath "$("$cxx" -print-file-name=libwinpthread-1.dll)")"
}

# wine_path ARCH: WINEPATH for programs linked against Qt's, libheif's and the runtime's DLLs.
wine_path() {
  local dirs=("$(qt_root "$1")/bin") dir
  mapfile -t -O 1 dirs < <(windows_picture_dll_dirs "$1"; runtime_dirs "$1")
  for dir in "${dirs[@]}"; do printf 'Z:%s;' "${dir//\//\\}"; done
}

# window_build ARCH DIR [TARGET...]: configures and builds the window program, velmora-convert
# and the tests for ARCH in DIR, with every picture format's library.
window_build() {
  local arch=$1 dir=$2 qt jpeg picture_libs targets=()
  shift 2
  qt=$(qt_root "$arch")
  jpeg=$(jpeg_root "$arch")
  picture_libs=$(windows_picture_libs "$arch")
  for target in "$@"; do targets+=(--target "$target"); done
  cmake -S "$project_root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$project_root/cmake/$(mingw_triplet "$arch").cmake" \
    -DVELMORA_SHARED_RUNTIME=ON -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
    -DJPEG_INCLUDE_DIR="$jpeg/include" -DJPEG_LIBRARY="$jpeg/lib/libjpeg.a" -DVELMORA_WINDOWS_LIBS="$picture_libs" |
    grep 'Picture formats read'
  cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
}

# dll_imports FILE: the names of the DLLs FILE imports, from its import table.
dll_imports() {
  x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
}

# The plugins Qt loads at run time, which no import table names: the platform and the native
# style. No image-format plugin: every picture goes through the program's own decoders, and
# the window's icons are PNG, which Qt reads without one.
window_plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll)

# stage_test_plugins ARCH BUILD: the window's tests under wine load the package's plugins and no
# other: BUILD/test-plugins holds window_plugins laid out as in the package, with the offscreen
# platform the tests run on, and a qt.conf beside every test program points Qt there.
stage_test_plugins() {
  local arch=$1 build=$2 qt plugins plugin folder
  qt=$(qt_root "$arch")
  plugins=$(realpath "$build")/test-plugins
  rm -rf "$plugins"
  for plugin in "${window_plugins[@]}" platforms/qoffscreen.dll; do
    mkdir -p "$plugins/$(dirname "$plugin")"
    cp "$qt/plugins/$plugin" "$plugins/$plugin"
  done
  find "$build/tests" -name '*.exe' -printf '%h\n' | sort -u | while read -r folder; do
    printf '[Paths]\r\nPlugins = Z:%s\r\n' "$plugins" >"$folder/qt.conf"
  done
}

# stage_windows ARCH BUILD STAGE: fills STAGE with what a package holds: both programs, the
# plugins above, every DLL these import from Qt, libheif and libde265 or the MinGW runtime (and
# theirs in turn), Qt's
# Traditional Chinese texts and the licences of all of it. What no import names is left out.
# The DLLs left to Windows are listed in STAGE.system-dlls.
stage_windows() {
  local arch=$1 build=$2 stage=$3 qt plugin file name found
  local search=() queue=() system=()
  qt=$(qt_root "$arch")
  mapfile -t search < <(runtime_dirs "$arch")
  mapfile -t -O ${#search[@]} search < <(windows_picture_dll_dirs "$arch")
  search=("$qt/bin" "${search[@]}")
  rm -rf "$stage"
  mkdir -p "$stage/translations" "$stage/licenses"
  cp "$build/app/velmora.exe" "$build/tools/velmora-convert.exe" "$stage/"
  for plugin in "${window_plugins[@]}"; do
    mkdir -p "$stage/$(dirname "$plugin")"
    cp "$qt/plugins/$plugin" "$stage/$plugin"
  done
  queue=("$stage"/*.exe "$stage"/*/*.dll)
  while ((${#queue[@]})); do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r name; do
      [ -e "$stage/$name" ] && continue
      found=$(find "${search[@]}" -maxdepth 1 -iname "$name" -print -quit)
      if [ -n "$found" ]; then
        cp "$found" "$stage/$name"
        queue+=("$stage/$name")
      else
        system+=("$name")
      fi
    done < <(dll_imports "$file")
  done
  printf '%s\n' "${system[@]}" | sort -fu >"$stage.system-dlls"
  "$(mingw_triplet "$arch")-strip" --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll

  cp /usr/share/qt6/translations/qtbase_zh_TW.qm "$stage/translations/"
  windows_text <"$project_root/LICENSE" >"$stage/licenses/Velmora.txt"
  windows_text </usr/share/common-licenses/LGPL-3 >"$stage/licenses/LGPL-3.txt"
  windows_text </usr/share/common-licenses/GPL-3 >"$stage/licenses/GPL-3.txt"
  windows_text </usr/share/doc/libqt6core6/copyright >"$stage/licenses/Qt.txt"
  windows_text </usr/share/doc/libjpeg62-turbo/copyright >"$stage/licenses/libjpeg-turbo.txt"
  windows_text </usr/share/doc/gcc-mingw-w64-base/copyright >"$stage/licenses/GCC-runtime.txt"
  windows_text </usr/share/doc/mingw-w64-common/copyright >"$stage/licenses/MinGW-w64.txt"
  # The picture libraries' licences and authors, as Debian's copyright files state them.
  local lib
  for lib in zlib libpng1.6 giflib tiff libwebp lcms2 libde265 libheif; do
    windows_text <"$(picture_lib_root "$lib" "$arch")/copyright" >"$stage/licenses/$lib.txt"
  done
  windows_text >"$stage/licenses/README.txt" <<EOF
Velmora $velmora_version for Windows ($arch)

velmora.exe and velmora-convert.exe are Velmora's own, under the MIT licence (Velmora.txt).

Qt $qt_version (the Qt6*.dll files, platforms\\, styles\\ and
translations\\qtbase_zh_TW.qm) is used under the GNU Lesser General Public License version 3
(LGPL-3.txt, which adds to GPL-3.txt); Qt.txt lists its authors and the licences of the
libraries built into it (FreeType, HarfBuzz, libpng, zlib, PCRE2 and others). It is Debian's
source package qt6-base $qt_source_version, built by ci/windows_deps.sh in Velmora's source with
MinGW-w64; Debian keeps that source at https://snapshot.debian.org/package/qt6-base/.
velmora.exe loads Qt from these DLLs: you may replace them with your own build of the same Qt
version (MinGW-w64, shared) and the program uses yours.

libjpeg-turbo is built into velmora.exe, velmora-convert.exe and nothing else; libjpeg-turbo.txt
holds its licences (IJG, BSD-3-Clause, zlib). This software is based in part on the work of the
Independent JPEG Group.

The readers of the other picture formats are built into the two programs as well: libpng
(libpng1.6.txt, the libpng licence), zlib (zlib.txt), giflib (giflib.txt, MIT), libtiff
(tiff.txt, the libtiff licence) and libwebp (libwebp.txt, BSD-3-Clause), and so is Little CMS,
which converts embedded colour profiles to sRGB (lcms2.txt, MIT), each Debian's source package as
ci/windows_deps.sh names it.

HEIC pictures are read by libheif.dll (libheif.txt) with the HEVC decoder libde265.dll
(libde265.txt), both under the GNU Lesser General Public License version 3 (LGPL-3.txt). They
are Debian's source packages libheif $libheif_source_version and libde265 $libde265_source_version,
unchanged, built with MinGW-w64 by ci/windows_deps.sh (libheif decoding through libde265 only,
without encoders); Debian keeps their source at https://snapshot.debian.org/package/libheif/ and
https://snapshot.debian.org/package/libde265/. They are DLLs so that you may replace them with
your own build of the same versions. HEVC, the coding inside HEIC, is covered by patents in some
countries; these DLLs decode only, and whether a licence is needed where you use them is yours
to judge.

libstdc++-6.dll and libgcc_s_*.dll are GCC's runtime, under GPL-3 with the GCC Runtime Library
Exception (GCC-runtime.txt); libwinpthread-1.dll is MinGW-w64's, under the licences in
MinGW-w64.txt.
EOF
}

# package_windows ARCH BUILD OUT: the zip and the installer of one architecture's build, in OUT.
package_windows() {
  local arch=$1 build=$2 out=$3 name stage lists file dir size_kb
  mkdir -p "$out"
  name=Velmora-$velmora_version-$arch
  stage=$build/package/$name
  stage_windows "$arch" "$build" "$stage"
  rm -f "$out/velmora-$velmora_version-windows-$arch.zip"
  (cd "$build/package" && zip -q -r -X "$out/velmora-$velmora_version-windows-$arch.zip" "$name")

  # The installer's lists: what to put where, and what the uninstaller removes, deepest first.
  lists=$build/package/nsis
  mkdir -p "$lists"
  (cd "$stage" && find . -type d | sed 's|^\./\?||' | sort) | while read -r dir; do
    echo "SetOutPath \"\$INSTDIR$(below_instdir "$dir")\""
    find "$stage/$dir" -mindepth 1 -maxdepth 1 -type f | sort | sed 's/.*/File "&"/'
  done >"$lists/files.nsh"
  {
    (cd "$stage" && find . -type f | sed 's|^\./||' | sort) | while read -r file; do
      echo "Delete \"\$INSTDIR$(below_instdir "$file")\""
    done
    (cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||' | sort -r) | while read -r dir; do
      echo "RMDir \"\$INSTDIR$(below_instdir "$dir")\""
    done
  } >"$lists/unfiles.nsh"
  size_kb=$(du -sk "$stage" | cut -f1)
  makensis -V2 -NOCD -INPUTCHARSET UTF8 -DVERSION="$velmora_version" -DARCH="$arch" -DFILES="$lists/files.nsh" \
    -DUNFILES="$lists/unfiles.nsh" -DICON="$(echo "$build"/data/icons/*.ico)" -DSIZE_KB="$size_kb" \
    -DOUTFILE="$out/velmora-$velmora_version-windows-$arch-setup.exe" "$project_root/packaging/windows/velmora.nsi"
  echo "== $arch: $(du -h "$out/velmora-$velmora_version-windows-$arch.zip" | cut -f1) zip," \
       "$(du -h "$out/velmora-$velmora_version-windows-$arch-setup.exe" | cut -f1) installer in $out"
}

# below_instdir PATH: "a/b" as "\a\b", the part of a Windows path after the install folder.
below_instdir() {
  [ -z "$1" ] || printf '\\%s' "${1//\//\\}"
}

# windows_text: LF line ends to CRLF, for Notepad.
windows_text() {
  sed 's/\r*$/\r/'
}
