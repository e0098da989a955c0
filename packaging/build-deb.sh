#!/usr/bin/env bash
# Builds the Debian package in build-package/ (or $VELMORA_PACKAGE_DIR) with CPack and checks
# it with lintian; prints the package's path. Called by ./build.sh package.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${VELMORA_PACKAGE_DIR:-build-package}
# Debian's hardening flags: fortified functions, stack protector, relocations bound at start.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
      -DVELMORA_DEBIAN_PACKAGE=ON -DBUILD_TESTING=OFF -DVELMORA_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)"
rm -f "$dir"/velmora_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/velmora_*.deb)
lintian --fail-on error --info "$deb"
echo "$deb"
