#!/usr/bin/env bash
# ffmpeg as a real client on both sides of the command: streams that ffmpeg
# writes go in through a pipe, and ffmpeg reads every output back with the
# same frame count, size and pixel format.
#   ffmpeg_clients.sh HARNOX
set -euo pipefail
harnox=$1
if ! command -v ffmpeg >/dev/null || ! command -v ffprobe >/dev/null; then
  echo "ffmpeg is not installed (scripts/install-deps.sh installs it); skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=4
failures=0

# name, ffmpeg muxer options, ffmpeg demuxer for reading back, pixel format
check() {
  local name=$1 mux=$2 demux=$3 pix=$4 args=${5:-}
  local in=$work/$name.in out=$work/$name.out
  # shellcheck disable=SC2086
  ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=size=96x80:rate=25,noise=alls=10:allf=t" \
         -frames:v $frames -pix_fmt "$pix" $mux - > "$in"
  # shellcheck disable=SC2086
  if ! "$harnox" --threads 2 - - $args < <(cat "$in") > "$out"; then
    echo "FAIL $name: harnox failed"; failures=$((failures + 1)); return
  fi
  local probed
  probed=$(ffprobe -v error -f "$demux" -count_frames -select_streams v:0 \
           -show_entries stream=width,height,pix_fmt,nb_read_frames -of csv=p=0 "$out")
  if [ "$probed" != "96,80,$pix,$frames" ]; then
    echo "FAIL $name: ffmpeg reads back '$probed', expected '96,80,$pix,$frames'"
    failures=$((failures + 1)); return
  fi
  if cmp -s "$in" "$out"; then
    echo "FAIL $name: the output equals the input; nothing was filtered"
    failures=$((failures + 1)); return
  fi
  if [ "$demux" = yuv4mpegpipe ] && [ "$(head -n1 "$in")" != "$(head -n1 "$out")" ]; then
    echo "FAIL $name: the Y4M header changed"; failures=$((failures + 1)); return
  fi
  echo "ok   $name: $probed"
}

check y4m420 "-f yuv4mpegpipe" yuv4mpegpipe yuv420p
check y4m420-i420 "-f yuv4mpegpipe" yuv4mpegpipe yuv420p "--i420 span=7"
check y4m422 "-f yuv4mpegpipe" yuv4mpegpipe yuv422p
check ppm "-c:v ppm -f image2pipe" ppm_pipe rgb24
check pam-rgb "-c:v pam -f image2pipe" pam_pipe rgb24
check pam-rgba "-c:v pam -f image2pipe" pam_pipe rgba
[ "$failures" -eq 0 ]
