#!/usr/bin/env bash
# Measures the thumbnail list on 10,000 photographs: Debian's mate-backgrounds JPEGs (2 to 18
# megapixels) linked many times into one folder. Run by hand; it prints the figures of one run.
#   bench/thumbnails/run.sh [count]    (count: how many files the folder holds, default 10000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
count=${1:-10000}

source "$top/ci/packages.sh"
install_missing mate-backgrounds

build="$top/build-bench"
(cd "$top" && cmake --preset bench -B "$build" >/dev/null)
cmake --build "$build" -j "$(nproc)" --target thumbnail_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t sources < <(find /usr/share/backgrounds/mate -type f -iname '*.jpg' | sort)
for ((i = 0; i < ${#sources[@]}; i++)); do cp "${sources[$i]}" "$work/source-$i.jpg"; done
mkdir "$work/photos"
# Hard links: 10,000 names without 10,000 copies on disk, made in one process rather than 10,000.
perl -e 'my ($dir, $count, $sources) = @ARGV;
  for my $n (0 .. $count - 1) {
    link(sprintf("%s/source-%d.jpg", $dir, $n % $sources), sprintf("%s/photos/IMG_%05d.jpg", $dir, $n)) or die "link: $!";
  }' "$work" "$count" "${#sources[@]}"
echo "folder: $count JPEGs from ${#sources[@]} mate-backgrounds photographs; $(nproc) cores"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/thumbnails/thumbnail_bench" "$work/photos"
