#!/usr/bin/env bash
# Builds Velmora on Debian 12 and then starts it (./build.sh run), runs every test (./build.sh test)
# or makes the Debian package (./build.sh package). ./build.sh test-sanitize builds with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/, runs every test there, then
# each fuzz target for 60 seconds from its seed corpus. test-32 and test-windows build and test the
# conversion core for i386 and for Windows as well, test-windows also the window program for
# Windows (see ci/); package-windows makes its zip and installer per architecture.
# Installs the Debian packages it needs first when any is missing (needs root or sudo).
set -euo pipefail
cd "$(dirname "$0")"

packages=(g++ cmake make pkg-config libjpeg62-turbo-dev doctest-dev qt6-base-dev qt6-image-formats-plugins
          libgl-dev fonts-noto-cjk fonts-dejavu-core librsvg2-bin)
case "${1:-run}" in
  test)    packages+=(desktop-file-utils appstream) ;;   # checkers of the desktop entry and AppStream file
  package) packages+=(dpkg-dev file lintian) ;;          # CPack's dependency finder and the package checker
  test-sanitize) packages+=(desktop-file-utils appstream clang libclang-rt-dev) ;;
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

fuzz_seconds=${VELMORA_FUZZ_SECONDS:-60}

# Every test under the sanitizers, then each fuzz target from its seed corpus. What a fuzzer
# finds is left in build-sanitize/fuzz-findings/; add it to tests/fuzz/regressions/ once fixed.
test_sanitized() {
  local dir=${VELMORA_SANITIZE_BUILD_DIR:-build-sanitize}
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DVELMORA_SANITIZE=ON -DVELMORA_FUZZ=ON >/dev/null
  cmake --build "$dir" -j "$(nproc)"
  export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
  mkdir -p "$dir/fuzz-findings"
  local target corpus
  for target in convert thumbnail; do
    corpus=$(mktemp -d)
    "$dir/tests/fuzz/fuzz_$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2560 \
      -print_final_stats=1 -artifact_prefix="$dir/fuzz-findings/$target-" "$corpus" "$dir/tests/fuzz/seeds/$target"
    rm -rf "$corpus"
  done
}

case "${1:-run}" in
  test-sanitize) test_sanitized; exit ;;
  run|test|package|test-32|test-windows|package-windows) ;;
  *) echo "usage: $0 [run|test|package|test-sanitize|test-32|test-windows|package-windows]" >&2; exit 2 ;;
esac

build_dir=${VELMORA_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" -j "$(nproc)"

case "${1:-run}" in
  run)  exec "$build_dir/app/velmora" ;;
  test) exec ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" ;;
  package) exec packaging/build-deb.sh ;;
  test-32) exec ci/test_32.sh "$build_dir" ;;
  test-windows) exec ci/test_windows.sh "$build_dir" ;;
  package-windows) exec packaging/windows/package.sh "$build_dir" ;;
esac
