#!/usr/bin/env bash
# Runs the built command under valgrind's memcheck over a short clip of each
# of the five formats (3 frames of 64x48 noise, made here) with two threads,
# and over a short video file (H.264 and FLAC in mkv, made with ffmpeg).
# Fails on any memory error and on any definitely lost byte. The video file
# is skipped, with the reason, where valgrind cannot run FFmpeg's libraries at
# all (some of the libraries they load use instructions that valgrind does not
# know); the AddressSanitizer + UndefinedBehaviorSanitizer tree covers that
# path.
# Usage: scripts/memcheck.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
harnox=$build/bin/harnox
[ -x "$harnox" ] || { echo "memcheck: no $harnox; build first (cmake --preset release && cmake --build --preset release)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "memcheck: valgrind is not installed" >&2; exit 1; }

work=$(mktemp -d /tmp/harnox-memcheck-XXXXXX)
trap 'rm -rf "$work"' EXIT

w=64 h=48
noise() { head -c "$1" /dev/urandom; }
# header-per-stream, then each frame's own header and samples
{ printf 'YUV4MPEG2 W%d H%d F25:1 C420jpeg\n' $w $h
  for _ in 1 2 3; do printf 'FRAME\n'; noise $((w * h * 3 / 2)); done; } >"$work/yuv420.y4m"
{ printf 'YUV4MPEG2 W%d H%d F25:1 C422\n' $w $h
  for _ in 1 2 3; do printf 'FRAME\n'; noise $((w * h * 2)); done; } >"$work/yuv422.y4m"
for _ in 1 2 3; do printf 'P6\n%d %d\n255\n' $w $h; noise $((w * h * 3)); done >"$work/rgb.ppm"
for _ in 1 2 3; do printf 'P6\n%d %d\n65535\n' $w $h; noise $((w * h * 6)); done >"$work/rgb16.ppm"
# Samples of 10 bits must stay below 1024: ffmpeg makes them.
ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=size=${w}x$h,noise=alls=30:allf=t" -frames:v 3 \
       -pix_fmt yuv420p10le -strict -1 -y "$work/yuv420p10.y4m"
for _ in 1 2 3; do
  printf 'P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n' $w $h
  noise $((w * h * 4))
done >"$work/rgba.pam"

# The windows must fit one eighth of 48 rows.
windows=(span=5 uspan=5 vspan=5)
runs=(
  "YV12 yuv420.y4m"
  "I420 yuv420.y4m --i420"
  "YV16 yuv422.y4m"
  "YUV420P10 yuv420p10.y4m"
  "RGB24 rgb.ppm"
  "RGB48 rgb16.ppm"
  "RGB32 rgba.pam"
)

# Valgrind's report for one run, and whether the run was ok.
report() {
  local name=$1 result=$2 log=$3
  echo "== $name: $result"
  grep -E 'ERROR SUMMARY|definitely lost|in use at exit|All heap blocks were freed' "$log" |
    sed 's/^==[0-9]*== */   /'
  [ "$result" = ok ] || cat "$log" >&2
}

status=0
for run in "${runs[@]}"; do
  read -r format input options <<<"$run"
  log=$work/$format.log
  if valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
       --errors-for-leak-kinds=definite --show-leak-kinds=definite --log-file="$log" \
       "$harnox" --threads 2 $options "$work/$input" "$work/$format.out" "${windows[@]}" &&
     # Every frame came through: the same container and format keep the size.
     [ "$(wc -c <"$work/$input")" = "$(wc -c <"$work/$format.out")" ]; then
    result=ok
  else
    result=FAILED
    status=1
  fi
  report "$format" "$result" "$log"
done

# Why valgrind cannot run a program that loads FFmpeg's libraries, or
# nothing when it can. A memory error in FFmpeg itself (status 99) is not
# such a reason: valgrind ran, and the run below reports it. Anything else is
# valgrind's own end, usually an instruction it does not know (SIGILL).
valgrind_fails_ffmpeg() {
  local probe=$work/probe.log status=0
  valgrind -q --error-exitcode=99 ffprobe -version >/dev/null 2>"$probe" || status=$?
  [ "$status" = 0 ] || [ "$status" = 99 ] && return 0
  echo "valgrind itself ended with status $status on 'ffprobe -version'"
  grep -E 'unhandled instruction bytes|Process terminating|Illegal opcode|^==[0-9]+== +at ' "$probe" |
    head -n 4 | sed 's/^==[0-9]*== */   /'
}

# A video file through the media library: decoder, encoder, muxer and the
# copied sound.
reason=$(valgrind_fails_ffmpeg)
if [ -n "$reason" ]; then
  echo "== video file (mkv): skipped, valgrind cannot run FFmpeg's libraries on this machine:"
  echo "$reason" | sed 's/^/   /'
  echo "   (the AddressSanitizer + UndefinedBehaviorSanitizer tree covers the same path)"
  exit $status
fi
ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=size=${w}x${h}:rate=25,noise=alls=20:allf=t" \
       -f lavfi -i sine=sample_rate=48000 -frames:v 3 -c:v libx264 -preset veryfast \
       -c:a flac "$work/video.mkv"
log=$work/video.log
if valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
     --errors-for-leak-kinds=definite --show-leak-kinds=definite --log-file="$log" \
     "$harnox" --threads 2 --encoder ffv1 "$work/video.mkv" "$work/video.out.mkv" "${windows[@]}" &&
   [ "$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames \
        -of csv=p=0 "$work/video.out.mkv")" = 3 ]; then
  result=ok
else
  result=FAILED
  status=1
fi
report "video file (mkv)" "$result" "$log"
exit $status
