#!/usr/bin/env bash
# Writes the committed seed corpora: a few tiny valid streams and argument
# lists. Stream seeds start with the harness's config byte (buffer size and
# --i420). Run from anywhere; rewrites fuzz/corpus/{y4m,pnm,binding}.
set -euo pipefail
cd "$(dirname "$0")/corpus"
mkdir -p y4m pnm binding

bytes() { head -c "$1" /dev/zero | tr '\0' "$2"; }

# Y4M: 8x4 4:2:0 frames hold 48 bytes, 4x2 4:2:2 frames 16.
{ printf '\x80YUV4MPEG2 W8 H4 F25:1 Ip A1:1\n'; for k in 1 2; do printf 'FRAME\n'; bytes 48 "$k"; done; } >y4m/two_420
{ printf '\x05YUV4MPEG2 W4 H2 F30000:1001 C422 It XYSCSS=422\nFRAME\n'; bytes 16 a; } >y4m/small_buffer_422
{ printf '\x47YUV4MPEG2 C420jpeg W8 H4 F0:0\nFRAME Ixyz\n'; bytes 48 b; } >y4m/i420_frame_tags
{ printf '\x80YUV4MPEG2 W8 H4 C420mpeg2\nFRAME\n'; bytes 48 c; printf 'FRAME\n'; bytes 20 d; } >y4m/ends_in_frame
printf '\x00YUV4MPEG2 W8 H4 C420paldv\n' >y4m/header_only

# PPM and PAM: concatenated images, comments, a change of size.
{ printf '\x80P6 # comment\n4 2\n255\n'; bytes 24 e; printf 'P6\n4\n2 # two rows\n255\n'; bytes 24 f; } >pnm/two_ppm
{ printf '\x03P7\nWIDTH 3\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n'; bytes 24 g
  printf '\nP7\n# again\nTUPLTYPE RGB_ALPHA\nMAXVAL 255\nDEPTH 4\nHEIGHT 2\nWIDTH 3\nENDHDR\n'; bytes 24 h; } >pnm/two_pam_alpha
{ printf '\x40P7\nWIDTH 2\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n'; bytes 12 i; } >pnm/pam_rgb
{ printf '\x11P6\n4 2\n255\n'; bytes 24 j; printf 'P6\n2 2\n255\n'; bytes 12 k; } >pnm/size_change

# Binding: the parameter string, the positional kinds, one word per line.
printf 'c[span]i[tol]i[ry]b[gu]b[bv]b[uspan]i[utol]i[vspan]i[vtol]i\nc\nspan=5\ntol=3\nry=false' >binding/module
printf 'c[x]f[s]s\nc\nx=1.5e3\ns=hello' >binding/float_string
printf 'ib[n]i\nib\nn=-7' >binding/positional
printf '[a]i[b]b\n\nb=true\na=+4' >binding/only_named
