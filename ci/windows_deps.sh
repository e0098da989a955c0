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

# The picture libraries of the formats beyond JPEG and of the colour conversion, for Windows.
# Each is Debian's own source package at the version pinned below: the newest bookworm revision
# whose source still downloads (the security archive answers 404 for some newer ones, in
# brackets), the same as Linux links or a security revision behind it. Each is built once per
# architecture into $velmora_cache/<lib>-<version>-<arch>/install (include/, lib/, DLLs in bin/,
# Debian's copyright file as copyright):
#   zlib-1.2.13.dfsg-1-ARCH             static         (not 1.2.13.dfsg-1+deb12u1)
#   libpng1.6-1.6.39-2+deb12u5-ARCH     static         (not +deb12u6)
#   giflib-5.2.1-2.5+deb12u1-ARCH       static
#   tiff-4.5.0-6+deb12u4-ARCH           static, with zlib and the libjpeg-turbo above (not +deb12u5)
#   libwebp-1.2.4-0.2+deb12u1+mux-ARCH  static: libwebp, libwebpdemux (an animation's frames), libwebpdecoder,
#                                       libwebpmux (only the tests' writer of animations links it)
#   lcms2-2.14-2+deb12u1-ARCH           static (MIT)
#   libde265-1.0.11-1+deb12u2-ARCH      shared: bin/libde265.dll (LGPL-3) (not +deb12u4)
#   libheif-1.15.1-1+deb12u1-ARCH       shared: bin/libheif.dll (LGPL-3), decoding HEVC through
#                                       libde265 only, no encoder, no plugin loading (not +deb12u3)
zlib_source_version=1:1.2.13.dfsg-1
libpng_source_version=1.6.39-2+deb12u5
giflib_source_version=5.2.1-2.5+deb12u1
tiff_source_version=4.5.0-6+deb12u4
libwebp_source_version=1.2.4-0.2+deb12u1
lcms2_source_version=2.14-2+deb12u1
libde265_source_version=1.0.11-1+deb12u2
libheif_source_version=1.15.1-1+deb12u1
# Part of a cached build's folder name after its version where the builder's options changed since
# the first builds, so that a machine's cache builds the library afresh instead of using the old one.
declare -gA build_revision=([libwebp]=+mux)

# windows_lib PACKAGE VERSION ARCH BUILDER [ARG...]: prints the install folder of Debian's source
# package PACKAGE=VERSION built for ARCH, first running BUILDER SOURCE BUILD PREFIX ARCH [ARG...]
# in the unpacked source when it is not in the cache yet.
windows_lib() {
  local package=$1 version=$2 arch=$3 builder=$4 root
  shift 4
  root=$velmora_cache/$package-${version#*:}${build_revision[$package]:-}-$arch
  if [ ! -f "$root/installed" ]; then
    mkdir -p "$velmora_cache"
    # Two callers at once: the second waits for the first and uses its build.
    (
      flock 9
      [ -f "$root/installed" ] && exit 0
      local source_dir started=$SECONDS
      echo "== building $package $version for Windows ($arch)" >&2
      rm -rf "$root"
      mkdir -p "$root/source"
      (cd "$root/source" && apt_fetch source "$package=$version") || exit 1
      source_dir=$(find "$root/source" -mindepth 1 -maxdepth 1 -type d)
      (cd "$source_dir" && "$builder" "$source_dir" "$root/build" "$root/install" "$arch" "$@") >"$root/build.log" 2>&1 ||
        { tail -40 "$root/build.log" >&2; exit 1; }
      # The licence and authors as Debian states them, for the packages' licences folder.
      cp "$source_dir/debian/copyright" "$root/install/copyright"
      rm -rf "$root/build" "$root/source"
      touch "$root/installed"
      echo "== $package for Windows ($arch) built in $((SECONDS - started)) s" >&2
    ) 9>"$root.lock" || return 1
  fi
  echo "$root/install"
}

# The cross-compilers' environment for the builds below: no pkg-config file of Linux's is seen.
cross_cmake() {
  local source=$1 build=$2 prefix=$3 arch=$4
  shift 4
  PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH="" cmake -S "$source" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$project_root/cmake/$(mingw_triplet "$arch").cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
}

cross_configure() {
  local source=$1 build=$2 prefix=$3 arch=$4 triplet
  shift 4
  triplet=$(mingw_triplet "$arch")
  mkdir -p "$build"
  (cd "$build" && PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH="" "$source/configure" --host="$triplet" \
     --prefix="$prefix" CC="$triplet-gcc-posix" CXX="$triplet-g++-posix" CFLAGS=-O2 "$@")
}

build_zlib() {
  local source=$1 build=$2 prefix=$3 arch=$4
  cross_cmake "$@" && cmake --build "$build" --target zlibstatic || return 1
  mkdir -p "$prefix/include" "$prefix/lib"
  cp "$source/zlib.h" "$build/zconf.h" "$prefix/include/"
  cp "$build/libzlibstatic.a" "$prefix/lib/libz.a"
}

build_libpng() {
  local source=$1 build=$2 prefix=$3 arch=$4 zlib=$5
  cross_cmake "$source" "$build" "$prefix" "$arch" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF \
    -DPNG_TESTS=OFF -DZLIB_INCLUDE_DIR="$zlib/include" -DZLIB_LIBRARY="$zlib/lib/libz.a" &&
    cmake --build "$build" && cmake --install "$build"
}

# giflib has a plain Makefile: only its static library is made.
build_giflib() {
  local source=$1 build=$2 prefix=$3 arch=$4 triplet
  triplet=$(mingw_triplet "$arch")
  make -j "$(nproc)" libgif.a CC="$triplet-gcc-posix" AR="$triplet-ar" OFLAGS=-O2 || return 1
  mkdir -p "$prefix/include" "$prefix/lib"
  cp gif_lib.h "$prefix/include/"
  cp libgif.a "$prefix/lib/"
}

# Only the codecs a seller's TIFF needs that come without another library: uncompressed,
# PackBits, LZW, Deflate (zlib) and JPEG (the libjpeg-turbo the core links), and the old ones built in.
build_tiff() {
  local source=$1 build=$2 prefix=$3 arch=$4 zlib=$5 jpeg=$6
  cross_cmake "$source" "$build" "$prefix" "$arch" -DBUILD_SHARED_LIBS=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF \
    -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dtiff-opengl=OFF -Dcxx=OFF -Dzlib=ON -Dpixarlog=ON -Djpeg=ON -Dold-jpeg=ON \
    -Djpeg12=OFF -Djbig=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlerc=OFF -Dlibdeflate=OFF \
    -DZLIB_INCLUDE_DIR="$zlib/include" -DZLIB_LIBRARY="$zlib/lib/libz.a" \
    -DJPEG_INCLUDE_DIR="$jpeg/include" -DJPEG_LIBRARY="$jpeg/lib/libjpeg.a" &&
    cmake --build "$build" && cmake --install "$build"
}

# The decoder and the demuxer (an animation's first frame), and the muxer with which the tests write
# an animation, so that the Windows builds test that first frame too; none of the tools.
build_libwebp() {
  local source=$1 build=$2 prefix=$3 arch=$4
  cross_cmake "$@" -DBUILD_SHARED_LIBS=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
    -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
    -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_LIBWEBPMUX=ON -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF &&
    cmake --build "$build" && cmake --install "$build"
}

# The library alone: its tools would need libjpeg and libtiff, and the fast-float plugin is GPL.
build_lcms2() {
  cross_configure "$@" --disable-shared --enable-static --without-jpeg --without-tiff --without-zlib \
    --without-fastfloat --without-threaded &&
    make -C "$2" -j "$(nproc)" && make -C "$2" install
}

build_libde265() {
  cross_cmake "$@" -DBUILD_SHARED_LIBS=ON -DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF &&
    cmake --build "$2" && cmake --install "$2"
}

build_libheif() {
  local source=$1 build=$2 prefix=$3 arch=$4 de265=$5
  cross_cmake "$source" "$build" "$prefix" "$arch" -DBUILD_SHARED_LIBS=ON -DWITH_EXAMPLES=OFF \
    -DENABLE_PLUGIN_LOADING=OFF -DWITH_LIBDE265=ON -DWITH_LIBDE265_PLUGIN=OFF -DWITH_X265=OFF -DWITH_DAV1D=OFF \
    -DWITH_AOM_ENCODER=OFF -DWITH_AOM_DECODER=OFF -DWITH_SvtEnc=OFF -DWITH_RAV1E=OFF \
    -DWITH_DEFLATE_HEADER_COMPRESSION=OFF \
    -DLIBDE265_INCLUDE_DIR="$de265/include" -DLIBDE265_LIBRARY="$de265/lib/libde265.dll.a" &&
    cmake --build "$build" && cmake --install "$build"
}

# windows_picture_libs ARCH: builds every library above for ARCH (each once; the cache keeps it)
# and prints their install folders as one CMake list, for VELMORA_WINDOWS_LIBS (cmake/*-mingw32.cmake).
windows_picture_libs() {
  local arch=$1 zlib png gif tiff webp lcms de265 heif
  install_windows_toolchains
  zlib=$(windows_lib zlib "$zlib_source_version" "$arch" build_zlib) &&
    png=$(windows_lib libpng1.6 "$libpng_source_version" "$arch" build_libpng "$zlib") &&
    gif=$(windows_lib giflib "$giflib_source_version" "$arch" build_giflib) &&
    tiff=$(windows_lib tiff "$tiff_source_version" "$arch" build_tiff "$zlib" "$(jpeg_root "$arch")") &&
    webp=$(windows_lib libwebp "$libwebp_source_version" "$arch" build_libwebp) &&
    lcms=$(windows_lib lcms2 "$lcms2_source_version" "$arch" build_lcms2) &&
    de265=$(windows_lib libde265 "$libde265_source_version" "$arch" build_libde265) &&
    heif=$(windows_lib libheif "$libheif_source_version" "$arch" build_libheif "$de265") &&
    echo "$zlib;$png;$gif;$tiff;$webp;$lcms;$de265;$heif"
}

# picture_lib_root PACKAGE ARCH: the cache folder of one of them (built by windows_picture_libs).
picture_lib_root() {
  local package=$1 arch=$2 version
  case $package in
    zlib) version=$zlib_source_version ;;
    libpng1.6) version=$libpng_source_version ;;
    giflib) version=$giflib_source_version ;;
    tiff) version=$tiff_source_version ;;
    libwebp) version=$libwebp_source_version ;;
    lcms2) version=$lcms2_source_version ;;
    libde265) version=$libde265_source_version ;;
    libheif) version=$libheif_source_version ;;
    *) return 1 ;;
  esac
  echo "$velmora_cache/$package-${version#*:}${build_revision[$package]:-}-$arch/install"
}

# The DLLs among them (libheif's and libde265's bin/), which go beside the programs.
windows_picture_dll_dirs() {
  local arch=$1
  echo "$(picture_lib_root libheif "$arch")/bin"
  echo "$(picture_lib_root libde265 "$arch")/bin"
}
