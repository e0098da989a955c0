#!/usr/bin/env bash
# What converting an embedded colour profile costs: a 12-megapixel photograph of Debian's
# mate-backgrounds (Elephants, brought to 4618 x 2598 by libvips) converted by velmora-convert as
# it is, and with a Display P3 profile embedded (the same picture bytes), one job, side by side in
# one run (each timed over copies of the photograph, so that a run lasts long enough to measure),
# in three modes: fitted to 800 pixels wide (the exact mode converts the output's
# pixels), the same smooth (every decoded pixel is converted before the filter), and at 100 %
# (every pixel of the photograph converted). Each time is the median of the rounds, taken in
# turns; CPU seconds (user + system) beside the wall time, since the machine may be shared.
# Run by hand; it prints one table.
#   bench/colour/run.sh [rounds] [copies]    (default 3 rounds of 8 copies)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
rounds=${1:-3}
copies=${2:-8}

source "$top/ci/packages.sh"
install_missing libvips-tools mate-backgrounds time

build="$top/build-bench"
(cd "$top" && cmake --preset bench -B "$build" >/dev/null)
cmake --build "$build" -j "$(nproc)" --target velmora-convert velmora_embed_profile >/dev/null
tool="$build/tools/velmora-convert"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
vips thumbnail /usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg "$work/plain.jpg[Q=92]" 4618
"$build/bench/colour/velmora_embed_profile" "$work/plain.jpg" "$work/p3.jpg"
mkdir "$work/plain" "$work/p3"
for ((c = 0; c < copies; c++)); do
  cp "$work/plain.jpg" "$work/plain/$c.jpg"
  cp "$work/p3.jpg" "$work/p3/$c.jpg"
done
echo "photograph: $(vipsheader "$work/plain.jpg" | cut -d' ' -f2), $copies copies a run; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"

modes=("fit-width 800:--fit-width --width 800" "fit-width 800 smooth:--fit-width --width 800 --smooth"
       "100 %:--percent --ratio 100")
: > "$work/times"
for ((round = 0; round < rounds; round++)); do
  for mode in "${modes[@]}"; do
    for picture in plain p3; do
      rm -rf "$work/out"; mkdir "$work/out"
      # shellcheck disable=SC2086
      /usr/bin/time -f '%e %U %S' -o "$work/time" "$tool" -o "$work/out" ${mode#*:} --jobs 1 "$work/$picture"/*.jpg
      read -r wall user system < "$work/time"
      echo "${mode%%:*}|$picture|$wall|$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')" >> "$work/times"
    done
  done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '%-22s %10s %10s %10s %10s %9s %9s\n' mode "plain s" "P3 s" "plain cpu" "P3 cpu" "wall ×" "cpu ×"
for mode in "${modes[@]}"; do
  label=${mode%%:*}
  pw=$(grep "^$label|plain|" "$work/times" | cut -d'|' -f3 | median)
  qw=$(grep "^$label|p3|" "$work/times" | cut -d'|' -f3 | median)
  pc=$(grep "^$label|plain|" "$work/times" | cut -d'|' -f4 | median)
  qc=$(grep "^$label|p3|" "$work/times" | cut -d'|' -f4 | median)
  awk -v l="$label" -v pw="$pw" -v qw="$qw" -v pc="$pc" -v qc="$qc" \
    'BEGIN { printf "%-22s %10.2f %10.2f %10.2f %10.2f %9.3f %9.3f\n", l, pw, qw, pc, qc, qw / pw, qc / pc }'
done
