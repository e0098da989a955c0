#!/usr/bin/env bash
# Smooth downsizing and the size limit, on the photographs of Debian's mate-backgrounds brought
# to 800 pixels wide at quality 90, one job each, side by side in one run:
# - velmora-convert --smooth against vipsthumbnail (libvips' shrink-on-load and Lanczos-3, one
#   thread) and against velmora-convert's exact mode;
# - the mean SSIM of the smooth outputs (and, for comparison, of the exact mode's and
#   vipsthumbnail's) against `vips resize --kernel lanczos3` of the full picture to the same size;
# - the files' sizes;
# - a batch with a size limit that makes most photographs take a lower quality, against the
#   same batch without it, in both modes.
# Each time is the median of the rounds, taken in turns; CPU seconds (user + system) beside the
# wall time, since the machine may be shared. Run by hand; it prints one table.
#   bench/smooth/run.sh [copies] [rounds]    (default: the corpus 3 times over, 3 rounds)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
copies=${1:-3}
rounds=${2:-3}

source "$top/ci/packages.sh"
install_missing libvips-tools libjpeg-turbo-progs mate-backgrounds time

build="$top/build-bench"
(cd "$top" && cmake --preset bench -B "$build" >/dev/null)
cmake --build "$build" -j "$(nproc)" --target velmora-convert velmora_ssim >/dev/null
tool="$build/tools/velmora-convert"
ssim="$build/bench/smooth/velmora_ssim"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/unique"
n=0
while IFS= read -r f; do
  cp "$f" "$work/unique/"
  for ((c = 0; c < copies; c++)); do cp "$f" "$work/corpus/$c-$(basename "$f")"; n=$((n + 1)); done
done < <(find /usr/share/backgrounds/mate -type f -iname '*.jpg' | sort)
megapixels=$(for f in "$work"/corpus/*.jpg; do vipsheader -f width "$f"; vipsheader -f height "$f"; done |
  paste - - | awk '{ s += $1 * $2 } END { printf "%.0f", s / 1e6 }')
echo "corpus: $n JPEGs from mate-backgrounds, $megapixels megapixels in all; $(nproc) cores;" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"

# timed LABEL COMMAND...: appends "LABEL wall cpu" to the results.
timed() {
  local label=$1; shift
  sync
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr"; return 1; }
  read -r wall user system < "$work/time"
  echo "$label $wall $(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')" >> "$work/times"
}

fresh() { rm -rf "$work/out/$1"; mkdir -p "$work/out/$1"; }
ours() {  # ours LABEL OPTIONS...
  local label=$1; shift
  fresh "$label"
  timed "$label" "$tool" -o "$work/out/$label" --fit-width --width 800 --quality 90 --jobs 1 "$@" "$work"/corpus/*.jpg
  cp "$work/stderr" "$work/stderr-$label"
}
vips_thumbnails() {
  fresh vipsthumbnail
  # libvips keeps full chroma at quality 90 unless told; 4:2:0 as ours. One thread, as ours.
  timed vipsthumbnail env VIPS_CONCURRENCY=1 vipsthumbnail -s 800x \
    -o "$work/out/vipsthumbnail/%s.jpg[Q=90,strip,subsample-mode=on]" "$work"/corpus/*.jpg
}

# The limits: seven tenths of the median output of each mode without a limit, so that most
# photographs need a lower quality.
ours exact
ours smooth --smooth
median_kb() { ls -l "$work/out/$1" | awk 'NR > 1 { print $5 }' | sort -n |
  awk '{ s[NR] = $1 } END { printf "%d", s[int((NR + 1) / 2)] * 0.7 / 1024 }'; }
limit_exact=$(median_kb exact)
limit_smooth=$(median_kb smooth)
cp -r "$work/out/exact" "$work/plain-exact"
cp -r "$work/out/smooth" "$work/plain-smooth"

rm -f "$work/times"
for ((r = 0; r < rounds; r++)); do
  ours exact
  ours smooth --smooth
  vips_thumbnails
  ours exact-limited --max-kb "$limit_exact"
  ours smooth-limited --smooth --max-kb "$limit_smooth"
done

median() {  # median LABEL FIELD
  awk -v l="$1" -v f="$2" '$1 == l { print $f }' "$work/times" | sort -n |
    awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
lowered() {  # lowered MODE: outputs that differ from the unlimited ones
  local count=0
  for f in "$work/plain-$1"/*.jpg; do cmp -s "$f" "$work/out/$1-limited/$(basename "$f")" || count=$((count + 1)); done
  echo "$count"
}
total_kb() { du -sb "$work/out/$1" | awk '{ printf "%.0f", $1 / 1024 }'; }

# Similarity, on one copy of each photograph: the reference is libvips' Lanczos-3 of the full
# picture to each output's own size.
mkdir -p "$work/ssim"
for f in "$work"/unique/*.jpg; do
  b=$(basename "$f" .jpg)
  w=$(vipsheader -f width "$f"); h=$(vipsheader -f height "$f")
  out_h=$(vipsheader -f height "$work/out/smooth/NEW_0-$b.jpg")
  vips resize "$f" "$work/ssim/ref.ppm" "$(awk -v w="$w" 'BEGIN { printf "%.12f", 800 / w }')" \
    --vscale "$(awk -v h="$h" -v o="$out_h" 'BEGIN { printf "%.12f", o / h }')" --kernel lanczos3
  for mode in smooth exact; do
    djpeg -ppm -outfile "$work/ssim/$mode.ppm" "$work/out/$mode/NEW_0-$b.jpg"
    echo "$mode $("$ssim" "$work/ssim/$mode.ppm" "$work/ssim/ref.ppm")" >> "$work/similarity"
  done
  djpeg -ppm -outfile "$work/ssim/vips.ppm" "$work/out/vipsthumbnail/0-$b.jpg"
  echo "vipsthumbnail $("$ssim" "$work/ssim/vips.ppm" "$work/ssim/ref.ppm")" >> "$work/similarity"
done
mean_ssim() { awk -v m="$1" '$1 == m { s += $2; n++ } END { printf "%.4f", s / n }' "$work/similarity"; }
least_ssim() { awk -v m="$1" '$1 == m { if (!n++ || $2 < v) v = $2 } END { printf "%.4f", v }' "$work/similarity"; }

echo
printf '  %-34s %8s %8s %10s %9s %9s\n' "" "wall s" "CPU s" "total KB" "mean SSIM" "min SSIM"
for label in exact smooth vipsthumbnail; do
  ssim_columns=$(printf '%9s %9s' "$(mean_ssim "$label")" "$(least_ssim "$label")")
  printf '  %-34s %8.2f %8.2f %10s %s\n' "$label" "$(median "$label" 2)" "$(median "$label" 3)" "$(total_kb "$label")" "$ssim_columns"
done
for mode in exact smooth; do
  limit_var="limit_$mode"
  printf '  %-34s %8.2f %8.2f %10s\n' "$mode, --max-kb ${!limit_var}" "$(median "$mode-limited" 2)" \
    "$(median "$mode-limited" 3)" "$(total_kb "$mode-limited")"
done
ratio() { awk -v a="$(median "$1" "$3")" -v b="$(median "$2" "$3")" 'BEGIN { printf "%.2f", a / b }'; }
echo
echo "  smooth / vipsthumbnail          wall $(ratio smooth vipsthumbnail 2)  CPU $(ratio smooth vipsthumbnail 3)   (target <= 1.0)"
echo "  smooth / exact                  wall $(ratio smooth exact 2)  CPU $(ratio smooth exact 3)   (target <= 0.6)"
echo "  smooth SSIM against vips resize mean $(mean_ssim smooth)              (target >= 0.98)"
echo "  smooth / exact file size        $(awk -v a="$(total_kb smooth)" -v b="$(total_kb exact)" 'BEGIN { printf "%.2f", a / b }')"
for mode in exact smooth; do
  over=$(grep -o '^velmora-convert: [0-9]*' "$work/stderr-$mode-limited" | awk '{ print $2 }' || true)
  echo "  $mode with a limit / without      wall $(ratio "$mode-limited" "$mode" 2)  CPU $(ratio "$mode-limited" "$mode" 3)" \
    "  (target <= 1.3; $(lowered "$mode") of $n at a lower quality, ${over:-0} over the limit)"
done
echo "  load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
