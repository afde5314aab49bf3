#!/usr/bin/env bash
# Times the harnox command against ffmpeg on 1080p clips read from a file,
# output discarded, and prints frame rates and the target ratios:
#   YV12 (Y4M 4:2:0), Y4M 4:2:2, 10-bit Y4M 4:2:0 and RGB32 (PAM with
#   alpha), each against ffmpeg passing the same file through its null filter
#   on one thread, and harnox on one thread against ffmpeg's 4x4 box blur
#   (YV12).
# Each figure is the median of RUNS runs (default 5), the commands taking turns.
#   bench/command_bench.sh [BUILD_DIR]
# HARNOX=/path/to/harnox times another build of the command (its module
# found beside it as usual).
set -euo pipefail
export LC_ALL=C  # a decimal point in the clock readings and in awk
# BUILD_DIR as the caller means it; without one, build/ of this tree.
build=$(realpath -m "${1:-$(dirname "$0")/../build}")
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
scripts/install-deps.sh
if [ -z "${HARNOX:-}" ]; then
  [ -x "$build/bin/harnox" ] || { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null;
                                 cmake --build "$build" -j"$(nproc)" >/dev/null; }
  HARNOX="$build/bin/harnox"
fi

work=$build/command-bench
mkdir -p "$work"
source_video="testsrc2=size=1920x1080:rate=30,noise=alls=12:allf=t"
# format, frames, file, ffmpeg output options, ffmpeg input options
declare -A frames=([yv12]=120 [y422]=80 [p10]=60 [rgb32]=40)
declare -A clip=([yv12]=$work/clip1080.y4m [y422]=$work/clip1080-422.y4m [p10]=$work/clip1080-420p10.y4m
                  [rgb32]=$work/clip1080.pam)
declare -A make_opts=([yv12]="-pix_fmt yuv420p" [y422]="-pix_fmt yuv422p" [p10]="-pix_fmt yuv420p10le -strict -1"
                      [rgb32]="-pix_fmt rgba -c:v pam -f image2pipe")
declare -A read_opts=([yv12]="" [y422]="" [p10]="" [rgb32]="-f pam_pipe")
formats=(yv12 y422 p10 rgb32)
for f in "${formats[@]}"; do
  if [ ! -s "${clip[$f]}" ]; then
    # shellcheck disable=SC2086
    ffmpeg -loglevel error -y -f lavfi -i "$source_video" -frames:v "${frames[$f]}" \
           ${make_opts[$f]} "${clip[$f]}"
  fi
done

calc() { awk "BEGIN {print $1}"; }
cores=$(nproc)

# Each run: a name, its format and a command line.
runs_of() {
  local f=$1
  echo "$f-null"
  echo "$f-h1"
  echo "$f-hall"
  [ "$f" = yv12 ] && echo "$f-blur"
  return 0
}
run() {
  local f=${1%%-*} what=${1#*-}
  case $what in
    # shellcheck disable=SC2086
    null) ffmpeg -nostdin -threads 1 -filter_threads 1 ${read_opts[$f]} -i "${clip[$f]}" \
                 -vf null -f null - ;;
    # shellcheck disable=SC2086
    blur) ffmpeg -nostdin -threads 1 -filter_threads 1 ${read_opts[$f]} -i "${clip[$f]}" \
                 -vf avgblur=sizeX=4:sizeY=4 -f null - ;;
    h1) "$HARNOX" --quiet --threads 1 "${clip[$f]}" /dev/null ;;
    hall) "$HARNOX" --quiet "${clip[$f]}" /dev/null ;;
  esac
}

# The commands take turns, round after round, so that whatever else the
# machine does meets each of them alike; each figure is the median of its
# wall times in seconds.
names=()
for f in "${formats[@]}"; do mapfile -t -O "${#names[@]}" names < <(runs_of "$f"); done
declare -A times
for _ in $(seq "$runs"); do
  for name in "${names[@]}"; do
    # Bash's own clock: a date process on each side would count its start
    # and exit into every run.
    t0=$EPOCHREALTIME
    run "$name" >/dev/null 2>&1 || { echo "failed: $name" >&2; exit 1; }
    t1=$EPOCHREALTIME
    times[$name]+="$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}') "
  done
done
median() { printf '%s\n' ${times[$1]} | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ms() { calc "1000 * $(median "$1") / ${frames[${1%%-*}]}"; }

printf '%-46s %9s %9s\n' "1080p, from a file (median of $runs, $cores cores)" "fps" "ms/frame"
row() { local m; m=$(ms "$2"); printf '%-46s %9.1f %9.2f\n' "$1" "$(calc "1000 / $m")" "$m"; }
declare -A label=([yv12]="YV12" [y422]="Y4M 4:2:2" [p10]="Y4M 4:2:0 10-bit" [rgb32]="RGB32 (PAM)")
for f in "${formats[@]}"; do
  row "${label[$f]}: ffmpeg null, 1 thread" "$f-null"
  [ "$f" = yv12 ] && row "${label[$f]}: ffmpeg avgblur 4x4, 1 thread" "$f-blur"
  row "${label[$f]}: harnox --threads 1" "$f-h1"
  row "${label[$f]}: harnox, every core" "$f-hall"
done
echo
ratio() { printf '%-52s %6.2fx  (target >= %s)\n' "$1" "$(calc "$(ms "$2") / $(ms "$3")")" "$4"; }
ratio "YV12 every core vs ffmpeg null" yv12-null yv12-hall 2
ratio "Y4M 4:2:2 every core vs ffmpeg null" y422-null y422-hall 1.6
ratio "Y4M 4:2:0 10-bit every core vs ffmpeg null" p10-null p10-hall 1.3
ratio "RGB32 every core vs ffmpeg null" rgb32-null rgb32-hall 2
ratio "YV12 --threads 1 vs ffmpeg avgblur" yv12-blur yv12-h1 5
