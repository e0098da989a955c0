#!/usr/bin/env bash
# ./build.sh package-windows: per architecture a portable zip and a per-user NSIS installer of
# the window program and velmora-convert, built against Qt's DLLs from the cache (Qt is built
# there first when missing: see ci/windows_deps.sh).
# Usage: packaging/windows/package.sh BUILD_DIR [ARCH...]   (default: x86_64 i686)
# The builds go into BUILD_DIR/windows-window/ARCH, the packages into BUILD_DIR/windows-packages.
set -euo pipefail
cd "$(dirname "$0")/../.."
source ci/windows_window.sh

native_build=$(realpath "$1")
shift
archs=("$@")
((${#archs[@]})) || archs=(x86_64 i686)
install_window_tools

for arch in "${archs[@]}"; do
  if ! qt_cache_ready "$arch" && qt_build_running "$arch"; then
    echo "Qt for Windows ($arch) is being built by another process right now; try again when it is done." >&2
    exit 1
  fi
  build=$native_build/windows-window/$arch
  window_build "$arch" "$build" velmora velmora-convert
  package_windows "$arch" "$build" "$native_build/windows-packages"
done
