#!/usr/bin/env bash
# Pictures of other formats against libvips: a 12-megapixel photograph (Wood.jpg of Debian's
# mate-backgrounds, 2560 x 1920, brought to 4000 x 3000 by ImageMagick's Lanczos) saved as HEIC,
# PNG, WebP and JPEG by libvips, converted to 800 pixels wide with the smooth mode at quality 90
# by velmora-convert, one job, against vipsthumbnail (one thread, quality 90, 4:2:0) on the same
# files; then the exact mode on the JPEG against another velmora-convert, when one is given (a
# build of an earlier commit), which it must be no slower than. Each file is converted `copies`
# times in one run (the JPEG in the exact mode four times as often, its conversion being short);
# each time is the best of the rounds, CPU seconds (user + system) beside the wall time, since
# the machine may be shared. Run by hand; it prints one table.
#   bench/formats/run.sh [copies] [rounds] [earlier-velmora-convert]   (default: 8 copies, 3 rounds)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
copies=${1:-8}
rounds=${2:-3}
earlier=${3:-}

source "$top/ci/packages.sh"
install_missing imagemagick libvips-tools mate-backgrounds time

build="$top/build-bench"
(cd "$top" && cmake --preset bench -B "$build" >/dev/null)
cmake --build "$build" -j "$(nproc)" --target velmora-convert >/dev/null
tool="$build/tools/velmora-convert"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photo=/usr/share/backgrounds/mate/nature/Wood.jpg
convert "$photo" -filter Lanczos -resize 4000x3000! -quality 92 "$work/photo.ppm"
formats=(heic png webp jpg)
for format in "${formats[@]}"; do
  mkdir -p "$work/corpus-$format"
  case $format in
    heic) vips copy "$work/photo.ppm" "$work/photo.heic[Q=90,compression=hevc]" ;;
    png) vips copy "$work/photo.ppm" "$work/photo.png[compression=6]" ;;
    webp) vips copy "$work/photo.ppm" "$work/photo.webp[Q=90]" ;;
    jpg) vips copy "$work/photo.ppm" "$work/photo.jpg[Q=92]" ;;
  esac
  for ((c = 0; c < copies; c++)); do cp "$work/photo.$format" "$work/corpus-$format/$c.$format"; done
done
mkdir -p "$work/corpus-exact"
for ((c = 0; c < 4 * copies; c++)); do cp "$work/photo.jpg" "$work/corpus-exact/$c.jpg"; done
echo "photograph: $(vipsheader "$work/photo.jpg" | cut -d: -f2-); $copies copies a format; $(nproc) cores;" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
for format in "${formats[@]}"; do
  printf '  %-5s %9d bytes\n' "$format" "$(stat -c %s "$work/photo.$format")"
done

# timed LABEL COMMAND...: appends "LABEL wall cpu" to the results.
timed() {
  local label=$1; shift
  rm -rf "$work/out"; mkdir -p "$work/out"
  sync
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr"; return 1; }
  read -r wall user system < "$work/time"
  echo "$label $wall $(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')" >> "$work/times"
}

for ((r = 0; r < rounds; r++)); do
  for format in "${formats[@]}"; do
    timed "ours-$format" "$tool" -o "$work/out" --fit-width --width 800 --quality 90 --smooth --jobs 1 \
      "$work/corpus-$format"/*
    timed "vips-$format" env VIPS_CONCURRENCY=1 vipsthumbnail -s 800x \
      -o "$work/out/%s.jpg[Q=90,strip,subsample-mode=on]" "$work/corpus-$format"/*
  done
  timed exact "$tool" -o "$work/out" --fit-width --width 800 --quality 90 --jobs 1 "$work/corpus-exact"/*
  [ -z "$earlier" ] || timed exact-earlier "$earlier" -o "$work/out" --fit-width --width 800 --quality 90 --jobs 1 \
    "$work/corpus-exact"/*
done

best() {  # best LABEL FIELD
  awk -v l="$1" -v f="$2" '$1 == l { print $f }' "$work/times" | sort -n | head -1
}
ratio() { awk -v a="$(best "$1" "$3")" -v b="$(best "$2" "$3")" 'BEGIN { printf "%.2f", a / b }'; }

echo
printf '  %-6s %10s %10s %10s %10s %12s %12s\n' "" "ours wall" "ours CPU" "vips wall" "vips CPU" \
  "ratio wall" "ratio CPU"
for format in "${formats[@]}"; do
  printf '  %-6s %10.2f %10.2f %10.2f %10.2f %12s %12s\n' "$format" "$(best "ours-$format" 2)" \
    "$(best "ours-$format" 3)" "$(best "vips-$format" 2)" "$(best "vips-$format" 3)" \
    "$(ratio "ours-$format" "vips-$format" 2)" "$(ratio "ours-$format" "vips-$format" 3)"
done
echo "  (ratio: ours / vipsthumbnail, target <= 1.0)"
echo
printf '  exact mode, JPEG, %d files: %.2f s wall, %.2f s CPU\n' "$((4 * copies))" "$(best exact 2)" "$(best exact 3)"
if [ -n "$earlier" ]; then
  printf '  earlier build:              %.2f s wall, %.2f s CPU\n' "$(best exact-earlier 2)" "$(best exact-earlier 3)"
  echo "  this / earlier    wall $(ratio exact exact-earlier 2)  CPU $(ratio exact exact-earlier 3)   (target <= 1.0)"
fi
echo "  load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
