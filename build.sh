#!/usr/bin/env bash
# Builds Velmora on Debian 12 and then starts it (./build.sh run), runs every test (./build.sh test)
# or makes the Debian package (./build.sh package). ./build.sh test-sanitize builds with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/, runs every test there, then
# each fuzz target for 60 seconds from its seed corpus. test-32 and test-windows build and test the
# conversion core for i386 and for Windows as well, test-windows also the window program for
# Windows (see ci/); package-windows makes its zip and installer per architecture.
# Each build is a preset of CMakePresets.json; the release one lives in build/ ($VELMORA_BUILD_DIR).
# Installs the Debian packages it needs first when any is missing (needs root or sudo).
set -euo pipefail
cd "$(dirname "$0")"
source ci/packages.sh

mode=${1:-run}
packages=(g++ cmake make pkg-config libjpeg62-turbo-dev doctest-dev qt6-base-dev qt6-image-formats-plugins
          libgl-dev fonts-noto-cjk fonts-dejavu-core librsvg2-bin)
case "$mode" in
  run|test-32|test-windows|package-windows) ;;
  test)    packages+=(desktop-file-utils appstream) ;;   # checkers of the desktop entry and AppStream file
  package) packages+=(dpkg-dev file lintian) ;;          # CPack's dependency finder and the package checker
  test-sanitize) packages+=(desktop-file-utils appstream clang libclang-rt-dev) ;;
  *) echo "usage: $0 [run|test|package|test-sanitize|test-32|test-windows]" >&2; exit 2 ;;
esac
install_missing "${packages[@]}"

fuzz_seconds=${VELMORA_FUZZ_SECONDS:-60}

# Every test under the sanitizers, then each fuzz target from its seed corpus. What a fuzzer
# finds is left in build-sanitize/fuzz-findings/; add it to tests/fuzz/regressions/ once fixed.
test_sanitized() {
  local dir=${VELMORA_SANITIZE_BUILD_DIR:-build-sanitize}
  cmake --preset sanitize -B "$dir" >/dev/null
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

if [ "$mode" = test-sanitize ]; then
  test_sanitized
  exit
fi

build_dir=${VELMORA_BUILD_DIR:-build}
# The package is made from this same build, with Debian's hardening flags (packaging/build-deb.sh).
[ "$mode" = package ] && exec packaging/build-deb.sh "$build_dir"
cmake --preset release -B "$build_dir" >/dev/null
case "$mode" in
  run)
    cmake --build "$build_dir" -j "$(nproc)" --target velmora
    exec "$build_dir/app/velmora" ;;
  test)
    cmake --build "$build_dir" -j "$(nproc)"
    exec ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" ;;
  # The scripts compare with the native velmora-convert and take the pictures from its fixture writer.
  test-32|test-windows)
    cmake --build "$build_dir" -j "$(nproc)" --target velmora-convert write_comparison_fixtures
    exec "ci/${mode/-/_}.sh" "$build_dir" ;;
  package-windows)
    exec packaging/windows/package.sh "$build_dir" ;;
esac
