#!/usr/bin/env bash
# Builds Velmora on Debian 12 and then starts it (./build.sh run), runs every test (./build.sh test)
# or makes the Debian package (./build.sh package); test-32 and test-windows build and test the
# conversion core for i386 and for Windows as well (see ci/).
# Installs the Debian packages it needs first when any is missing (needs root or sudo).
set -euo pipefail
cd "$(dirname "$0")"

packages=(g++ cmake make pkg-config libjpeg62-turbo-dev qt6-base-dev qt6-image-formats-plugins
          libgl-dev fonts-noto-cjk fonts-dejavu-core librsvg2-bin)
case "${1:-run}" in
  test)    packages+=(desktop-file-utils appstream) ;;   # checkers of the desktop entry and AppStream file
  package) packages+=(dpkg-dev file lintian) ;;          # CPack's dependency finder and the package checker
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build_dir=${VELMORA_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" -j "$(nproc)"

case "${1:-run}" in
  run)  exec "$build_dir/app/velmora" ;;
  test) exec ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" ;;
  package) exec packaging/build-deb.sh ;;
  test-32) exec ci/test_32.sh "$build_dir" ;;
  test-windows) exec ci/test_windows.sh "$build_dir" ;;
  *)    echo "usage: $0 [run|test|package|test-32|test-windows]" >&2; exit 2 ;;
esac
