#!/usr/bin/env bash
# How soon Ctrl+C ends velmora-convert with two 30000 x 30000 progressive JPEGs in flight (each
# about 2.7 GB of coefficients to decode): SIGINT after a few seconds of converting, then the
# wall time until the process is gone, its peak memory, its status and what it left in the
# output folder. The two pictures are made once into the cache (VELMORA_CACHE).
#   bench/cancel/run.sh [seconds-before-the-signal...]    (default 5 15 30)
set -euo pipefail
# Job control, so that the tool started in the background keeps Ctrl+C (SIGINT) at its default.
set -m
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
source "$top/ci/packages.sh"
install_missing time bc

build="$top/build-bench"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVELMORA_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target velmora-convert make_large_jpeg >/dev/null
pictures=${VELMORA_CACHE:-/var/cache/velmora}/cancel-bench
mkdir -p "$pictures"
[ -f "$pictures/b.jpg" ] || { "$build/bench/cancel/make_large_jpeg" 30000 "$pictures/a.jpg" && cp "$pictures/a.jpg" "$pictures/b.jpg"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "two 30000 x 30000 progressive JPEGs, --jobs 2; $(nproc) cores, load average $(cut -d' ' -f1 /proc/loadavg)"
for after in "${@:-5 15 30}"; do
  for seconds in $after; do
    rm -rf "$work/out"; mkdir "$work/out"
    /usr/bin/time -f '%M' -o "$work/peak" "$build/tools/velmora-convert" -o "$work/out" --fixed --jobs 2 \
      "$pictures/a.jpg" "$pictures/b.jpg" 2>"$work/err" &
    sleep "$seconds"
    pid=$(pgrep -P $! -x velmora-convert)
    rss=$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status")
    start=$(date +%s.%N)
    kill -INT "$pid"
    status=0; wait $! || status=$?
    latency=$(echo "$(date +%s.%N) - $start" | bc)
    printf 'signal after %2ss: RSS then %5d MB, gone %.2f s later, peak %5d MB, status %s, files left %d\n' \
      "$seconds" $((rss / 1024)) "$latency" $(($(tail -1 "$work/peak") / 1024)) "$status" "$(ls -A "$work/out" | wc -l)"
  done
done
