# Sourced by build.sh for the sanitizer and fuzz builds: libjpeg-turbo built with clang, the
# sanitizers and libFuzzer's coverage, from Debian's own source package of the version Linux
# links, once per machine into a cache outside the clone, so the fuzzers see inside the decoder.
#   VELMORA_CACHE   where the build is kept (default /var/cache/velmora)
source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"

velmora_cache=${VELMORA_CACHE:-/var/cache/velmora}

# fuzz_jpeg_root: prints the install prefix of the instrumented static libjpeg-turbo, building it first.
# Its SIMD code stays on, as in the library the program ships with: AddressSanitizer and
# UndefinedBehaviorSanitizer do not need it off (only MemorySanitizer would), and with it the
# decoded pixels are those of Debian's library. The assembly itself is neither checked nor covered.
fuzz_jpeg_root() {
  local version root source_dir flags
  version=$(dpkg-query -W -f='${source:Version}' "libjpeg62-turbo-dev:$(dpkg --print-architecture)")
  root=$velmora_cache/libjpeg-turbo-${version#*:}-fuzz
  if [ ! -f "$root/installed" ]; then
    echo "== building libjpeg-turbo $version with the sanitizers and fuzzing coverage" >&2
    install_missing dpkg-dev nasm clang libclang-rt-dev
    enable_sources
    rm -rf "$root"
    mkdir -p "$root/source"
    (cd "$root/source" && apt_fetch source "libjpeg-turbo=$version")
    source_dir=$(find "$root/source" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*')
    flags="-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link"
    cmake -S "$source_dir" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_C_FLAGS="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-DNDEBUG" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_INSTALL_PREFIX="$root/install" \
      -DWITH_SIMD=1 -DREQUIRE_SIMD=1 -DENABLE_SHARED=0 -DENABLE_STATIC=1 -DWITH_TURBOJPEG=0 >/dev/null
    cmake --build "$root/build" -j "$(nproc)" >/dev/null
    cmake --install "$root/build" >/dev/null
    rm -rf "$root/build" "$root/source"
    touch "$root/installed"
  fi
  echo "$root/install"
}
