#!/usr/bin/env bash
# Builds Velmora on Debian 12 and then starts it (./build.sh run) or runs every test (./build.sh test);
# test-32 and test-windows also build and test the core for i386 and for Windows (see ci/).
# Installs the Debian packages it needs first when any is missing (needs root or sudo).
set -euo pipefail
cd "$(dirname "$0")"

packages=(g++ cmake make pkg-config libjpeg62-turbo-dev qt6-base-dev qt6-image-formats-plugins
          libgl-dev fonts-noto-cjk fonts-dejavu-core)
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
  test-32) exec ci/test_32.sh "$build_dir" ;;
  test-windows) exec ci/test_windows.sh "$build_dir" ;;
  *)    echo "usage: $0 [run|test|test-32|test-windows]" >&2; exit 2 ;;
esac
