#!/usr/bin/env bash
# Times the harnox command against ffmpeg on a 1080p YV12 clip of 120 frames
# read from a file, output discarded, and prints frame rates and ratios.
# Each figure is the median of RUNS runs (default 5), the commands taking turns.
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

calc() { awk "BEGIN {print $1}"; }
fps() { calc "$frames / $1"; }

cores=$(nproc)
names=(blur null h1 h2 hall)
run_blur() { ffmpeg -nostdin -threads 1 -filter_threads 1 -i "$clip" -vf avgblur=sizeX=4:sizeY=4 -f null -; }
run_null() { ffmpeg -nostdin -threads 1 -filter_threads 1 -i "$clip" -vf null -f null -; }
run_h1() { "$harnox" --quiet --threads 1 "$clip" /dev/null; }
run_h2() { "$harnox" --quiet --threads 2 "$clip" /dev/null; }
run_hall() { "$harnox" --quiet --threads "$cores" "$clip" /dev/null; }

# The commands take turns, round after round, so that whatever else the
# machine does meets each of them alike; each figure is the median of its
# wall times in seconds.
declare -A times
for _ in $(seq "$runs"); do
  for name in "${names[@]}"; do
    t0=$(date +%s.%N)
    "run_$name" >/dev/null 2>&1
    t1=$(date +%s.%N)
    times[$name]+="$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}') "
  done
done
median() { printf '%s\n' ${times[$1]} | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
t_blur=$(median blur)
t_null=$(median null)
t_h1=$(median h1)
t_h2=$(median h2)
t_hall=$(median hall)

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
