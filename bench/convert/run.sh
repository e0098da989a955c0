#!/usr/bin/env bash
# Measures velmora-convert against ImageMagick, GraphicsMagick, libvips and the floor
# (libjpeg-turbo's own full decode of every source plus the encode of every output) on the
# photographs of Debian's mate-backgrounds package. Run by hand; it prints one table.
#   bench/convert/run.sh [copies]    (copies: how many times the corpus is repeated, default 3)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
copies=${1:-3}

source "$top/ci/packages.sh"
install_missing imagemagick graphicsmagick libvips-tools libjpeg-turbo-progs mate-backgrounds time

build="$top/build-bench"
(cd "$top" && cmake --preset bench -B "$build" >/dev/null)
cmake --build "$build" -j "$(nproc)" --target velmora-convert >/dev/null
tool="$build/tools/velmora-convert"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
n=0
while IFS= read -r f; do
  for ((c = 0; c < copies; c++)); do cp "$f" "$work/corpus/$c-$(basename "$f")"; n=$((n + 1)); done
done < <(find /usr/share/backgrounds/mate -type f -iname '*.jpg' | sort)
cores=$(nproc)
megapixels=$(for f in "$work"/corpus/*.jpg; do vipsheader -f width "$f"; vipsheader -f height "$f"; done |
  paste - - | awk '{ s += $1 * $2 } END { printf "%.0f", s / 1e6 }')
echo "corpus: $n JPEGs from mate-backgrounds, $megapixels megapixels in all; $cores cores"

# run LABEL COMMAND...: wall seconds and peak resident kilobytes of the command and its children.
run() {
  local label=$1; shift
  rm -rf "$work/out"; mkdir -p "$work/out"
  sync
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr"; return 1; }
  read -r seconds kilobytes < "$work/time"
  printf '%s %s %s\n' "$label" "$seconds" "$kilobytes" >> "$work/results"
}

# Peak working set of one conversion: the decoded source plus the canvas, in kilobytes.
working_set() {
  local side=$1
  for f in "$work"/corpus/*.jpg; do vipsheader -f width "$f"; vipsheader -f height "$f"; done | paste - - |
    awk -v side="$side" '{ ch = int($2 * 800 / $1 + 0.5); if (side) ch = 800;
                          ws = ($1 * $2 + 800 * ch) * 3 / 1024; if (ws > m) m = ws } END { printf "%.0f", m }'
}

floor_runs() {
  local label=$1
  ls "$work"/out/*.jpg > "$work/outputs"
  mkdir -p "$work/ppm"; rm -f "$work"/ppm/*
  while read -r f; do djpeg -dct float -outfile "$work/ppm/$(basename "$f").ppm" "$f"; done < "$work/outputs"
  /usr/bin/time -f '%e %M' -o "$work/t1" bash -c 'for f in "$1"/corpus/*.jpg; do djpeg -dct float "$f" >/dev/null; done' _ "$work"
  /usr/bin/time -f '%e %M' -o "$work/t2" bash -c 'for f in "$1"/ppm/*.ppm; do cjpeg -quality 90 -dct float "$f" >/dev/null; done' _ "$work"
  read -r d dk < "$work/t1"; read -r e ek < "$work/t2"
  printf '%s %s %s\n' "$label" "$(awk -v a="$d" -v b="$e" 'BEGIN { print a + b }')" "$((dk > ek ? dk : ek))" >> "$work/results"
}

vips_loop() {  # vips_loop SQUARE: libvips with nearest-neighbour sampling, one process chain per file
  local square=$1
  for f in "$work"/corpus/*.jpg; do
    local b; b=$(basename "$f"); local w; w=$(vipsheader -f width "$f")
    local scale; scale=$(awk -v w="$w" 'BEGIN { printf "%.10f", 800 / w }')
    if [ "$square" = 1 ]; then
      vips resize "$f" "$work/a.v" "$scale" --kernel nearest
      vips gravity "$work/a.v" "$work/b.v" centre 800 800 --extend background --background 255
      vips rot "$work/b.v" "$work/out/$b[Q=90]" d90
    else
      vips resize "$f" "$work/out/$b[Q=90]" "$scale" --kernel nearest
    fi
  done
}
export -f vips_loop; export work

report() {
  local title=$1 side=$2
  local ws; ws=$(working_set "$side")
  echo
  echo "$title"
  awk -v ws="$ws" '
    { t[$1] = $2; m[$1] = $3; order[++k] = $1 }
    END {
      printf "  %-28s %9s %12s\n", "", "seconds", "peak MB"
      for (i = 1; i <= k; i++) printf "  %-28s %9.2f %12.1f\n", order[i], t[order[i]], m[order[i]] / 1024
      printf "  ours --jobs 1 / floor            %6.2f   (target <= 1.15)\n", t["velmora-jobs-1"] / t["floor"]
      printf "  ImageMagick / ours, 1 core each  %6.2f   (target >= 2)\n", t["imagemagick-1-thread"] / t["velmora-jobs-1"]
      printf "  ImageMagick / ours, all cores    %6.2f   (target >= 2)\n", t["imagemagick"] / t["velmora-jobs-N"]
      printf "  GraphicsMagick / ours, 1 core    %6.2f   (target >= 2)\n", t["graphicsmagick-1-thread"] / t["velmora-jobs-1"]
      printf "  GraphicsMagick / ours, all cores %6.2f   (target >= 2)\n", t["graphicsmagick"] / t["velmora-jobs-N"]
      printf "  libvips / ours --jobs 1          %6.2f\n", t["libvips"] / t["velmora-jobs-1"]
      printf "  ours --jobs 1 / ours --jobs N    %6.2f   (target >= 1.8 on 2 cores)\n", t["velmora-jobs-1"] / t["velmora-jobs-N"]
      printf "  ours peak / (source + canvas)    %6.2f   (largest image %.1f MB; target about 1.3)\n", m["velmora-jobs-1"] / ws, ws / 1024
    }' "$work/results"
}

job() {  # job TITLE SQUARE VELMORA-OPTIONS... -- MAGICK-OPTIONS...
  local title=$1 square=$2; shift 2
  local ours=() magick=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done; shift
  magick=("$@")
  rm -f "$work/results"
  run velmora-jobs-1 "$tool" --output "$work/out" "${ours[@]}" --jobs 1 "$work"/corpus/*.jpg
  run velmora-jobs-N "$tool" --output "$work/out" "${ours[@]}" --jobs "$cores" "$work"/corpus/*.jpg
  floor_runs floor
  # Both Magicks spread work over every core with OpenMP; the 1-thread rows compare one core with one.
  run imagemagick mogrify -path "$work/out" "${magick[@]}" "$work"/corpus/*.jpg
  run imagemagick-1-thread env MAGICK_THREAD_LIMIT=1 mogrify -path "$work/out" "${magick[@]}" "$work"/corpus/*.jpg
  # gm puts the whole input path below the output directory, so it runs on relative names.
  run graphicsmagick bash -c 'cd "$1/corpus" && shift && gm mogrify -output-directory ../out "$@" *.jpg' _ "$work" "${magick[@]}"
  run graphicsmagick-1-thread bash -c 'cd "$1/corpus" && shift && OMP_NUM_THREADS=1 gm mogrify -output-directory ../out "$@" *.jpg' _ "$work" "${magick[@]}"
  run libvips bash -c "vips_loop $square"
  report "$title" "$square"
}

job "fit to width 800, quality 90, no rotation" 0 \
  --fit-width --width 800 --quality 90 -- -sample 800x -quality 90
job "fit to width 800, square canvas, +90, quality 90" 1 \
  --fit-width --width 800 --square --rotate +90 --quality 90 -- \
  -sample 800x -background white -gravity center -extent 800x800 -rotate 90 -quality 90
