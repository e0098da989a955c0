#!/usr/bin/env bash
# Measures the window's batch against velmora-convert --jobs 1 and --jobs 2 on the photographs of
# Debian's mate-backgrounds package, the window's event-loop delay during the batch, and peak memory
# with the 18-megapixel progressive photograph of the set converted twice at once. Run by hand; it
# prints the figures of one run. Each timing is taken `rounds` times, the three contenders taking
# turns, and the median is shown: on a shared machine single runs differ by 20 % and more.
#   bench/batch/run.sh [copies] [rounds]    (defaults 3 and 3)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
copies=${1:-3}
rounds=${2:-3}

source "$top/ci/packages.sh"
install_missing mate-backgrounds time

build="$top/build-bench"
(cd "$top" && cmake --preset bench -B "$build" >/dev/null)
cmake --build "$build" -j "$(nproc)" --target velmora-convert window_batch_bench >/dev/null
tool="$build/tools/velmora-convert"
window="$build/bench/batch/window_batch_bench"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/big"
n=0
while IFS= read -r f; do
  for ((c = 0; c < copies; c++)); do cp "$f" "$work/corpus/$c-$(basename "$f")"; n=$((n + 1)); done
done < <(find /usr/share/backgrounds/mate -type f -iname '*.jpg' | sort)
big=$(find /usr/share/backgrounds/mate -type f -name 'Elephants_5640x3172.jpg' | head -n 1)
cp "$big" "$work/big/a.jpg"; cp "$big" "$work/big/b.jpg"
echo "corpus: $n JPEGs from mate-backgrounds; $(nproc) cores"

# tool_seconds LABEL OPTIONS...: wall seconds of velmora-convert on the corpus.
tool_seconds() {
  rm -rf "$work/out"; mkdir -p "$work/out"
  /usr/bin/time -f '%e' -o "$work/time" "$tool" --output "$work/out" "$@" "$work"/corpus/*.jpg
  cat "$work/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

job() {  # job TITLE WINDOW-MODE VELMORA-OPTIONS...
  local title=$1 mode=$2; shift 2
  rm -f "$work/one" "$work/two" "$work/win" "$work/windows"
  for ((r = 0; r < rounds; r++)); do
    tool_seconds "$@" --jobs 1 >> "$work/one"
    tool_seconds "$@" --jobs 2 >> "$work/two"
    rm -rf "$work/out"; mkdir -p "$work/out"
    "$window" "$work/corpus" "$work/out" $mode 2>/dev/null > "$work/window"
    sed -n 's/^files: [0-9]*, batch: \([0-9.]*\) s.*/\1/p' "$work/window" >> "$work/win"
    cat "$work/window" >> "$work/windows"
  done
  local one two seconds
  one=$(median < "$work/one"); two=$(median < "$work/two"); seconds=$(median < "$work/win")
  echo
  echo "$title (medians of $rounds rounds; load average $(cut -d' ' -f1 /proc/loadavg))"
  printf '  velmora-convert --jobs 1   %6.2f s   (%s)\n' "$one" "$(paste -sd' ' "$work/one")"
  printf '  velmora-convert --jobs 2   %6.2f s   (%s)\n' "$two" "$(paste -sd' ' "$work/two")"
  printf '  window batch               %6.2f s   (%s)\n' "$seconds" "$(paste -sd' ' "$work/win")"
  awk -v w="$seconds" -v a="$one" -v b="$two" 'BEGIN {
    printf "  window / --jobs 1          %6.2f   (target <= 0.60)\n", w / a
    printf "  window / --jobs 2          %6.2f   (target <= 1.10)\n", w / b
    printf "  --jobs 2 / --jobs 1        %6.2f   (what a second core gave the command-line tool)\n", b / a }'
  grep -h '^event-loop' "$work/windows" | sed 's/^/  /'
  grep -h '^engine\|^progress\|^memory' "$work/window" | sed 's/^/  /'
}

job "fit to width 800, quality 90, no rotation" "" --fit-width --width 800 --quality 90
job "fit to width 800, square canvas, +90, quality 90" square \
  --fit-width --width 800 --square --rotate +90 --quality 90

echo
echo "the 18-megapixel progressive photograph ($(basename "$big")), two copies, 2 in flight, fit to width 800"
rm -rf "$work/out"; mkdir -p "$work/out"
/usr/bin/time -f '%e %M' -o "$work/time" "$tool" --output "$work/out" --fit-width --width 800 --jobs 2 "$work"/big/*.jpg
read -r seconds kilobytes < "$work/time"
rm -rf "$work/out"; mkdir -p "$work/out"
/usr/bin/time -f '%e %M' -o "$work/time" "$tool" --output "$work/out" --fit-width --width 800 --jobs 1 "$work"/big/a.jpg
read -r _ single < "$work/time"
printf '  velmora-convert --jobs 2: peak %.1f MB (one alone: %.1f MB)\n' "$(awk -v k="$kilobytes" 'BEGIN { print k / 1024 }')" \
  "$(awk -v k="$single" 'BEGIN { print k / 1024 }')"
rm -rf "$work/out"; mkdir -p "$work/out"
"$window" "$work/big" "$work/out" 2>/dev/null | sed 's/^/  window: /'
