#!/usr/bin/env bash
# Builds harnox in Release, makes a short noisy 720p clip, filters it with the
# default settings and leaves the result and a before/after picture in
# demo-out/. Installs ffmpeg with apt-get when it is missing.
#   scripts/demo.sh            (BUILD_DIR=build by default)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
out=demo-out
frames=150

scripts/install-deps.sh
echo "== building harnox (Release) in $build/"
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target harnox >/dev/null

mkdir -p "$out"
echo "== making a noisy 1280x720 clip of $frames frames"
ffmpeg -nostdin -loglevel error -y \
       -f lavfi -i "testsrc2=size=1280x720:rate=30,noise=alls=5:allf=t" \
       -frames:v "$frames" -pix_fmt yuv420p "$out/noisy.y4m"

echo "== filtering with harnox (defaults: span=9 tol=2, all channels, every core)"
start=$(date +%s.%N)
"$build/bin/harnox" --quiet "$out/noisy.y4m" "$out/filtered.y4m"
end=$(date +%s.%N)

# Frame 60 of each, the input on the left, the output on the right.
ffmpeg -nostdin -loglevel error -y -i "$out/noisy.y4m" -i "$out/filtered.y4m" \
       -filter_complex "[0:v]select=eq(n\,60)[a];[1:v]select=eq(n\,60)[b];[a][b]hstack" \
       -frames:v 1 -update 1 "$out/before-after.png"

awk -v n="$frames" -v a="$start" -v b="$end" -v out="$out" 'BEGIN {
  printf "\ninput:         %s/noisy.y4m\n", out
  printf "filtered:      %s/filtered.y4m\n", out
  printf "before/after:  %s/before-after.png (left: input, right: filtered, frame 60)\n", out
  printf "harnox filtered %d frames of 1280x720 in %.2f s: %.1f frames per second\n", n, b - a, n / (b - a)
}'
