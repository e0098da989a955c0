#!/usr/bin/env bash
# Builds Velmora on Debian 12 and then starts it (./build.sh run), runs every test (./build.sh test)
# or makes the Debian package (./build.sh package). ./build.sh test-sanitize builds with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/, runs every test there, then
# each fuzz target for 60 seconds from its seed corpus; fuzz-long runs only the fuzz targets, 20
# minutes each (VELMORA_FUZZ_SECONDS sets both). test-32 and test-windows build and test the
# conversion core for i386 and for Windows as well, test-windows also the window program for
# Windows (see ci/); package-windows makes its zip and installer per architecture.
# Each build is a preset of CMakePresets.json; the release one lives in build/ ($VELMORA_BUILD_DIR).
# Installs the Debian packages it needs first when any is missing (needs root or sudo).
set -euo pipefail
cd "$(dirname "$0")"
source ci/packages.sh

mode=${1:-run}
packages=(g++ cmake make pkg-config libjpeg62-turbo-dev libpng-dev libgif-dev libtiff-dev libwebp-dev libheif-dev liblcms2-dev
          doctest-dev qt6-base-dev qt6-image-formats-plugins
          qt6-translations-l10n libgl-dev fonts-noto-cjk fonts-dejavu-core librsvg2-bin)
case "$mode" in
  run|test-32|test-windows|package-windows) ;;
  test)    packages+=(desktop-file-utils appstream) ;;   # checkers of the desktop entry and AppStream file
  package) packages+=(dpkg-dev file lintian) ;;          # CPack's dependency finder and the package checker
  test-sanitize) packages+=(desktop-file-utils appstream clang libclang-rt-dev nasm dpkg-dev) ;;
  fuzz-long) packages+=(clang libclang-rt-dev nasm dpkg-dev) ;;
  *) echo "usage: $0 [run|test|package|test-sanitize|fuzz-long|test-32|test-windows|package-windows]" >&2; exit 2 ;;
esac
install_missing "${packages[@]}"

# Every test under the sanitizers, then each fuzz target from its seed corpus. libjpeg-turbo is
# built once per machine with the same sanitizers and libFuzzer's coverage (ci/fuzz_deps.sh), so
# the fuzzers see inside the decoder too. What a fuzzer finds is left in
# build-sanitize/fuzz-findings/; add it to tests/fuzz/regressions/ once fixed.
sanitize_dir=${VELMORA_SANITIZE_BUILD_DIR:-build-sanitize}
configure_sanitized() {
  local jpeg
  jpeg=$(source ci/fuzz_deps.sh && fuzz_jpeg_root)
  cmake --preset sanitize -B "$sanitize_dir" -DVELMORA_JPEG_ROOT="$jpeg" >/dev/null
  export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/tests/fuzz/lsan_suppressions.txt:print_suppressions=0
}

# run_fuzzers SECONDS CORPUS [FLAG...]: each target in turn, the next one also after a finding;
# CORPUS "temporary" starts from the seeds alone, otherwise the corpus grows in CORPUS/<target>.
run_fuzzers() {
  local seconds=$1 corpus_root=$2 target corpus status=0
  shift 2
  mkdir -p "$sanitize_dir/fuzz-findings"
  for target in convert thumbnail pictures; do
    if [ "$corpus_root" = temporary ]; then corpus=$(mktemp -d); else corpus=$corpus_root/$target; mkdir -p "$corpus"; fi
    "$sanitize_dir/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
      -print_final_stats=1 -artifact_prefix="$sanitize_dir/fuzz-findings/$target-" "$@" "$corpus" \
      "$sanitize_dir/tests/fuzz/seeds/$target" || status=1
    [ "$corpus_root" != temporary ] || rm -rf "$corpus"
  done
  return $status
}

test_sanitized() {
  configure_sanitized
  cmake --build "$sanitize_dir" -j "$(nproc)"
  ctest --test-dir "$sanitize_dir" --output-on-failure -j "$(nproc)"
  run_fuzzers "${VELMORA_FUZZ_SECONDS:-60}" temporary
}

# The long run: only the fuzz targets, 20 minutes each unless VELMORA_FUZZ_SECONDS says otherwise,
# keeping their corpus in build-sanitize/fuzz-corpus/ for the next run. Each runs in a child
# process that libFuzzer restarts after a finding, so one finding does not end the run.
fuzz_long() {
  configure_sanitized
  cmake --build "$sanitize_dir" -j "$(nproc)" --target fuzz_seeds
  run_fuzzers "${VELMORA_FUZZ_SECONDS:-1200}" "$sanitize_dir/fuzz-corpus" \
    -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1
}

case "$mode" in
  test-sanitize) test_sanitized; exit ;;
  fuzz-long) fuzz_long; exit ;;
esac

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
