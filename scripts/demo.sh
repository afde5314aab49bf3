#!/usr/bin/env bash
# Builds harnox in Release, makes a short noisy 720p mp4 with sound, runs
#   harnox demo.mp4 filtered.mp4
# with the default settings, and leaves the files and a before/after picture
# of a detailed, noisy piece enlarged 3x in demo-out/, then prints the
# command that opens the tuning page on the clip. Installs what is missing
# with apt-get.
#   scripts/demo.sh            (BUILD_DIR=build by default)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
out=demo-out
seconds=5
rate=30

scripts/install-deps.sh
echo "== building harnox (Release) in $build/"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target harnox harnox_plugin harnox_media harnox_tune >/dev/null

mkdir -p "$out"
echo "== making a noisy 1280x720 mp4 of $seconds s with sound"
# Fine detail and smooth shading under grain that changes every frame, kept
# by a high-quality encode.
ffmpeg -nostdin -loglevel error -y \
       -f lavfi -i "mandelbrot=size=1280x720:rate=$rate,noise=alls=6:allf=t" \
       -f lavfi -i "sine=frequency=330:sample_rate=48000" -t "$seconds" \
       -c:v libx264 -crf 10 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k \
       "$out/demo.mp4"

echo "== harnox demo.mp4 filtered.mp4 (defaults: --strength medium, all channels, every core)"
start=$(date +%s.%N)
"$build/bin/harnox" --quiet -y "$out/demo.mp4" "$out/filtered.mp4"
end=$(date +%s.%N)

# Frame 60 of each, the same piece of the picture (the set's fine edge between
# smooth shading) enlarged three times without smoothing: input left, output
# right.
crop="crop=320:180:640:90,scale=iw*3:ih*3:flags=neighbor"
ffmpeg -nostdin -loglevel error -y -i "$out/demo.mp4" -i "$out/filtered.mp4" \
       -filter_complex "[0:v]select=eq(n\,60),$crop[a];[1:v]select=eq(n\,60),$crop[b];[a][b]hstack" \
       -frames:v 1 -update 1 "$out/before-after.png"

frames=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets \
         -of csv=p=0 "$out/filtered.mp4")
sound=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 \
        "$out/filtered.mp4")
awk -v n="$frames" -v a="$start" -v b="$end" -v out="$out" -v sound="$sound" 'BEGIN {
  printf "\ninput:         %s/demo.mp4\n", out
  printf "filtered:      %s/filtered.mp4 (x264 crf 18; sound copied: %s)\n", out, sound
  printf "before/after:  %s/before-after.png (frame 60, a detailed piece enlarged 3x; left: input, right: filtered)\n", out
  printf "harnox decoded, filtered and encoded %d frames of 1280x720 in %.2f s: %.1f frames per second\n", n, b - a, n / (b - a)
}'
echo
echo "To try other settings on this clip in the browser (then open the address it prints):"
echo "  $build/bin/harnox --tune $out/demo.mp4"
