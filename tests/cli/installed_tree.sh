#!/usr/bin/env bash
# The installed command finds its module with no environment, from any
# directory:  installed_tree.sh BUILD_DIR CMAKE
set -euo pipefail
build=$1
cmake=${2:-cmake}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

# A 4:2:0 clip of three 80x72 frames of noise.
input=$prefix/in.y4m
{
  printf 'YUV4MPEG2 W80 H72 F25:1 C420jpeg\n'
  for _ in 1 2 3; do printf 'FRAME\n'; head -c 8640 /dev/urandom; done
} > "$input"

cd /
env -i "$prefix/bin/harnox" "$input" "$prefix/out.y4m"
[ "$(stat -c %s "$prefix/out.y4m")" = "$(stat -c %s "$input")" ]
env -i "$prefix/bin/harnox" --version

# A video file goes through the media library installed beside the module.
if command -v ffmpeg >/dev/null; then
  ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=80x72:rate=25 -f lavfi \
         -i sine=sample_rate=48000 -frames:v 3 -c:v libx264 -c:a flac "$prefix/in.mkv"
  env -i "$prefix/bin/harnox" "$prefix/in.mkv" "$prefix/out.mkv"
  [ "$(ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames \
       -select_streams v -of csv=p=0 "$prefix/out.mkv")" = "h264,3" ]
fi

# The Python package, when the tree built one, imports from its place under
# the prefix with nothing of the build tree in reach.
if [ -d "$build/python/harnox" ]; then
  package=$(echo "$prefix"/lib/python3.*/dist-packages/harnox)
  [ -f "$package/__init__.pyi" ]
  [ -f "$package/py.typed" ]
  [ "$(cd / && env -i PYTHONPATH="$(dirname "$package")" /usr/bin/python3 -c \
       'import harnox, numpy; print(harnox.filter(numpy.zeros((72, 72), numpy.uint8)).shape)')" \
    = "(72, 72)" ]
fi
echo "ok: $prefix/bin/harnox ran from / with an empty environment"
