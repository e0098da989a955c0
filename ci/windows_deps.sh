# Sourced by the Windows scripts: libjpeg-turbo and Qt for MinGW-w64, built once per machine
# from Debian's own source packages (the versions Linux links) into a cache outside the clone.
#   VELMORA_CACHE   where the builds are kept (default /var/cache/velmora)
# A prebuilt archive shared/qt-windows/qt-<version>-<arch>.tar.zst beside the clone, made by
# this script's pack_qt, is unpacked instead of building Qt.
source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"

velmora_cache=${VELMORA_CACHE:-/var/cache/velmora}
qt_version=6.4.2
qt_source_version=6.4.2+dfsg-10
project_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

install_windows_toolchains() {
  install_missing gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix gcc-mingw-w64-i686-posix \
    g++-mingw-w64-i686-posix nasm wine wine64 dpkg-dev ninja-build zstd qt6-base-dev qt6-base-dev-tools
  enable_sources
}

# mingw_triplet ARCH: x86_64 or i686.
mingw_triplet() { echo "$1-w64-mingw32"; }

# jpeg_root ARCH: prints the folder of the static libjpeg-turbo for ARCH, building it first.
# Built with its SIMD code: without it the float IDCT rounds differently and the bytes differ.
jpeg_root() {
  local arch=$1 version root source_dir
  version=$(dpkg-query -W -f='${source:Version}' "libjpeg62-turbo-dev:$(dpkg --print-architecture)")
  root=$velmora_cache/libjpeg-turbo-${version#*:}-$arch
  if [ ! -f "$root/installed" ]; then
    echo "== building libjpeg-turbo $version for Windows ($arch)" >&2
    rm -rf "$root"
    mkdir -p "$root/source"
    (cd "$root/source" && apt_fetch source "libjpeg-turbo=$version")
    source_dir=$(find "$root/source" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*')
    cmake -S "$source_dir" -B "$root/build" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$project_root/cmake/$(mingw_triplet "$arch").cmake" \
      -DCMAKE_INSTALL_PREFIX="$root/install" \
      -DWITH_SIMD=1 -DREQUIRE_SIMD=1 -DENABLE_SHARED=0 -DENABLE_STATIC=1 -DWITH_TURBOJPEG=0 >/dev/null
    cmake --build "$root/build" -j "$(nproc)" >/dev/null
    cmake --install "$root/build" >/dev/null
    rm -rf "$root/build" "$root/source"
    touch "$root/installed"
  fi
  echo "$root/install"
}

# qt_archive ARCH: the prebuilt archive of Qt for ARCH beside the clone (it may be missing).
qt_archive() {
  echo "$project_root/../shared/qt-windows/qt-$qt_version-$1.tar.zst"
}

# qt_root ARCH: prints the prefix of Qt for Windows on ARCH, unpacking or building it first.
qt_root() {
  local arch=$1 prefix archive
  prefix=$velmora_cache/qt-$qt_version-$arch
  archive=$(qt_archive "$arch")
  if [ ! -f "$prefix/installed" ]; then
    mkdir -p "$velmora_cache"
    # One build per architecture at a time: a second caller waits for the first and uses its build.
    (
      flock 9
      if [ ! -f "$prefix/installed" ] && [ -f "$archive" ]; then
        echo "== unpacking $archive" >&2
        tar -C "$velmora_cache" --zstd -xf "$archive"
      fi
      [ -f "$prefix/installed" ] || build_qt "$arch" "$prefix" >&2
    ) 9>"$velmora_cache/qt-$qt_version-$arch.lock" || return 1
  fi
  echo "$prefix"
}

# The least of qtbase the window needs: Core, Gui, Widgets, Test, the windows and offscreen
# platform plugins and the bundled image readers; shared, so the packages can follow the LGPL.
build_qt() {
  local arch=$1 prefix=$2 jpeg work source_dir started=$SECONDS
  jpeg=$(jpeg_root "$arch")
  work=$velmora_cache/qt-build-$arch
  echo "== building Qt $qt_version for Windows ($arch) in $work"
  # A build cut off part-way (a session's end) goes on where it stopped.
  if [ ! -f "$work/build/build.ninja" ]; then
    rm -rf "$work" "$prefix"
    mkdir -p "$work/source"
    (cd "$work/source" && apt_fetch source "qt6-base=$qt_source_version")
    source_dir=$(find "$work/source" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*')
    # Without Direct2D, 6.4.2 still builds the DirectWrite font database it guards by another feature.
    sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
      "$source_dir/src/plugins/platforms/windows/qwindowsintegration.cpp"
    mkdir -p "$work/build"
    (cd "$work/build" && "$source_dir/configure" -prefix "$prefix" -shared -release -xplatform win32-g++ \
       -qt-host-path /usr -nomake examples -nomake tests -no-opengl -no-dbus -no-direct2d -qt-freetype -no-icu \
       -no-feature-vulkan -no-feature-tabletevent -no-feature-sql -no-feature-network -no-feature-xml \
       -no-feature-printsupport -no-feature-concurrent -no-feature-androiddeployqt \
       -system-libjpeg -qt-libpng -qt-zlib -qt-pcre -qt-harfbuzz \
       -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$project_root/cmake/$(mingw_triplet "$arch").cmake" \
       -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
       -DJPEG_INCLUDE_DIR="$jpeg/include" -DJPEG_LIBRARY="$jpeg/lib/libjpeg.a") >"$work/configure.log" 2>&1 ||
      { tail -50 "$work/configure.log"; rm -f "$work/build/build.ninja"; return 1; }
  fi
  cmake --build "$work/build" --parallel "$(nproc)" >"$work/build.log" 2>&1 || { tail -50 "$work/build.log"; return 1; }
  cmake --install "$work/build" >/dev/null
  rm -rf "$work"
  touch "$prefix/installed"
  echo "== Qt for Windows ($arch) built in $(((SECONDS - started) / 60)) min, $(du -sh "$prefix" | cut -f1)"
}

# pack_qt ARCH: the archive qt_root unpacks on a machine without the cache (Qt and libjpeg-turbo).
pack_qt() {
  local arch=$1 out=${2:-.}
  qt_root "$arch" >/dev/null
  tar -C "$velmora_cache" --zstd -cf "$out/qt-$qt_version-$arch.tar.zst" "qt-$qt_version-$arch" \
    "$(basename "$(dirname "$(jpeg_root "$arch")")")"
}
