#!/usr/bin/env bash
# Builds the Debian package with CPack from the release build (the "release" preset, in BUILD_DIR,
# default build/) and checks it with lintian; prints the package's path. Called by ./build.sh package.
# The package is copied to build-package/ (or $VELMORA_PACKAGE_DIR).
# Usage: packaging/build-deb.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build}
out=${VELMORA_PACKAGE_DIR:-build-package}
# Debian's hardening flags: fortified functions, stack protector, relocations bound at start.
# They stay in the release build's cache, so ./build.sh run and test go on with the same objects.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake --preset release -B "$dir" -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
      -DVELMORA_DEBIAN_PACKAGE=ON >/dev/null
cmake --build "$dir" -j "$(nproc)"
rm -f "$dir"/velmora_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
mkdir -p "$out"
rm -f "$out"/velmora_*.deb
cp "$dir"/velmora_*.deb "$out"/
deb=$(ls "$out"/velmora_*.deb)
lintian --fail-on error --info "$deb"
echo "$deb"
