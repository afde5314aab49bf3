#!/usr/bin/env bash
# Writes the committed seed corpora of the video-file harnesses: tiny files
# (32x24, four frames, a short sine, subtitles where the container takes
# them) in each container the reader meets most, made by ffmpeg. The copy
# harness's seeds start with its config byte (see media_copy_fuzz.cpp).
# Run from anywhere; rewrites fuzz/corpus/{media_reader,media_copy}.
set -euo pipefail
cd "$(dirname "$0")/corpus"
rm -rf media_reader media_copy
mkdir -p media_reader media_copy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '1\n00:00:00,000 --> 00:00:00,080\nfirst\n\n2\n00:00:00,080 --> 00:00:00,160\nsecond\n' >"$work/in.srt"

# seed NAME CONFIG_BYTE [ffmpeg output options...]: the video and the sound
# are mapped; options that map the subtitles add them.
seed() {
  local name=$1 config=$2 file
  shift 2
  file="$work/$name"
  ffmpeg -nostdin -hide_banner -loglevel error -y -bitexact \
    -f lavfi -i testsrc2=size=32x24:rate=25 -f lavfi -i sine=frequency=440:sample_rate=8000 \
    -i "$work/in.srt" -t 0.16 -map 0:v -map 1:a -fflags +bitexact "$@" "$file"
  cp "$file" media_reader/"${name//./_}"
  { printf "\\x$config"; cat "$file"; } >media_copy/"${name//./_}"
}

seed h264_flac_ass.mkv 00 -map 2:s -c:v libx264 -preset ultrafast -c:a flac -c:s ass
seed ffv1_422_pcm_srt.mkv 04 -map 2:s -c:v ffv1 -pix_fmt yuv422p -c:a pcm_s16le -c:s srt
seed png_rgba_vorbis.mkv 02 -c:v png -pix_fmt rgba -c:a vorbis -strict -2 -ac 2
seed h264_aac_mov_text.mp4 01 -map 2:s -c:v libx264 -preset ultrafast -c:a aac -b:a 16k -c:s mov_text
seed mpeg4_aac_faststart.mp4 11 -c:v mpeg4 -c:a aac -b:a 16k -movflags +faststart
seed vp9_opus_webvtt.webm 02 -map 2:s -c:v libvpx-vp9 -deadline realtime -c:a libopus -b:a 16k -c:s webvtt
seed mpeg2_mp2.ts 13 -c:v mpeg2video -c:a mp2 -b:a 32k
seed ffv1_pcm.nut 04 -c:v ffv1 -c:a pcm_s16le
seed mjpeg_pcm_mov_text.mov 09 -map 2:s -c:v mjpeg -c:a pcm_s16le -c:s mov_text
seed mpeg4_pcm.avi 10 -c:v mpeg4 -c:a pcm_u8
seed flv1_adpcm.flv 0a -c:v flv1 -c:a adpcm_swf -ar 11025
# Deeper and wider layouts: 10 to 16 bits, grey, alpha, planar RGB.
seed ffv1_420p10_flac.mkv 00 -c:v ffv1 -pix_fmt yuv420p10le -c:a flac
seed ffv1_gray16_pcm.mkv 02 -c:v ffv1 -pix_fmt gray16le -c:a pcm_s16le
seed ffv1_yuva444p12_pcm.nut 00 -c:v ffv1 -pix_fmt yuva444p12le -c:a pcm_s16le
seed ffv1_gbrap16_flac.mkv 02 -c:v ffv1 -pix_fmt gbrap16le -c:a flac
seed rawvideo_rgb48be_pcm.nut 00 -c:v rawvideo -pix_fmt rgb48be -c:a pcm_s16le
