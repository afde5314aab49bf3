#!/bin/bash
# Remakes the README's before/after pictures, one per strength: a 320x180
# crop of a noisy frame (left) beside the same crop filtered (right), the
# noise at the level the strength is meant for; in grey, since the luma
# alone keeps the files small.
#   bench/strength_pictures.sh [HARNOX]   (default: build/bin/harnox)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
harnox=${1:-$here/../build/bin/harnox}
docs=$here/../docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ff() { ffmpeg -hide_banner -nostdin -y -loglevel error "$@"; }

ff -f lavfi -i "mandelbrot=start_scale=0.6:start_x=-0.745:start_y=0.11:end_scale=0.5:size=640x360:rate=25" \
   -frames:v 3 -pix_fmt yuv420p "$work/clean.y4m"
for pair in light:4 medium:8 strong:14; do
    strength=${pair%%:*} level=${pair##*:}
    ff -i "$work/clean.y4m" -vf "noise=alls=$level:allf=t" "$work/noisy.y4m"
    "$harnox" -q --strength "$strength" "$work/noisy.y4m" "$work/filtered.y4m"
    ff -i "$work/noisy.y4m" -i "$work/filtered.y4m" -filter_complex \
       "[0:v]crop=320:180:160:90[a];[1:v]crop=320:180:160:90[b];[a][b]hstack,select=eq(n\,2),format=gray" \
       -frames:v 1 -update 1 "$docs/strength-$strength.png"
done
