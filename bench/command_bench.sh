#!/usr/bin/env bash
# Times the harnox command against ffmpeg on a 1080p YV12 clip of 120 frames
# read from a file, output discarded, and prints frame rates and ratios.
# Each figure is the median of RUNS runs (default 5).
#   bench/command_bench.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
runs=${RUNS:-5}
frames=120
scripts/install-deps.sh
[ -x "$build/bin/harnox" ] || { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null;
                               cmake --build "$build" -j"$(nproc)" >/dev/null; }
harnox="$build/bin/harnox"

work=$build/command-bench
mkdir -p "$work"
clip=$work/clip1080.y4m
if [ ! -s "$clip" ]; then
  ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30,noise=alls=12:allf=t" \
         -frames:v $frames -pix_fmt yuv420p "$clip"
fi

# Median wall time in seconds of a command run $runs times.
median() {
  local times=()
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}
calc() { awk "BEGIN {print $1}"; }
fps() { calc "$frames / $1"; }

cores=$(nproc)
t_blur=$(median ffmpeg -nostdin -threads 1 -filter_threads 1 -i "$clip" -vf avgblur=sizeX=4:sizeY=4 -f null -)
t_null=$(median ffmpeg -nostdin -threads 1 -filter_threads 1 -i "$clip" -vf null -f null -)
t_h1=$(median "$harnox" --quiet --threads 1 "$clip" /dev/null)
t_h2=$(median "$harnox" --quiet --threads 2 "$clip" /dev/null)
t_hall=$(median "$harnox" --quiet --threads "$cores" "$clip" /dev/null)

printf '%-44s %9s %9s\n' "1080p YV12, $frames frames (median of $runs)" "fps" "ms/frame"
row() { printf '%-44s %9.1f %9.2f\n' "$1" "$(fps "$2")" "$(calc "1000 * $2 / $frames")"; }
row "ffmpeg avgblur 4x4, 1 thread" "$t_blur"
row "ffmpeg null (read and pass only), 1 thread" "$t_null"
row "harnox --threads 1" "$t_h1"
row "harnox --threads 2" "$t_h2"
row "harnox --threads $cores (every core)" "$t_hall"
echo
ratio() { printf '%-52s %6.2fx  (target %s)\n' "$1" "$(calc "$2 / $3")" "$4"; }
ratio "harnox --threads 1 vs ffmpeg avgblur" "$t_blur" "$t_h1" ">= 4"
ratio "harnox --threads 2 vs harnox --threads 1" "$t_h1" "$t_h2" ">= 1.7"
ratio "harnox on every core vs ffmpeg null" "$t_null" "$t_hall" ">= 1"
