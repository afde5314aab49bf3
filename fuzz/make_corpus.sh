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
# Every subsampling at odd sizes, and two-byte samples: 5x3 4:2:0 at 10 bits
# holds 2*(15+2*3*2) = 54 bytes, 5x3 4:1:1 15+2*2*3 = 27, 3x3 4:4:4 with
# alpha 36, 3x2 mono16 12, 5x2 4:2:2 at 12 bits 2*(10+2*3*2) = 44.
{ printf '\x80YUV4MPEG2 W5 H3 C420p10 XYSCSS=420P10\nFRAME\n'; bytes 54 l; } >y4m/odd_420p10
{ printf '\x80YUV4MPEG2 W5 H3 C411\nFRAME\n'; bytes 27 m; printf 'FRAME\n'; bytes 27 n; } >y4m/odd_411
{ printf '\x40YUV4MPEG2 W3 H3 C444alpha\nFRAME\n'; bytes 36 o; } >y4m/alpha_444
{ printf '\x10YUV4MPEG2 W3 H2 Cmono16\nFRAME\n'; bytes 12 p; } >y4m/mono16
{ printf '\x80YUV4MPEG2 W5 H2 C422p12 It\nFRAME\n'; bytes 44 q; } >y4m/odd_422p12

# PPM and PAM: concatenated images, comments, a change of size.
{ printf '\x80P6 # comment\n4 2\n255\n'; bytes 24 e; printf 'P6\n4\n2 # two rows\n255\n'; bytes 24 f; } >pnm/two_ppm
{ printf '\x03P7\nWIDTH 3\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n'; bytes 24 g
  printf '\nP7\n# again\nTUPLTYPE RGB_ALPHA\nMAXVAL 255\nDEPTH 4\nHEIGHT 2\nWIDTH 3\nENDHDR\n'; bytes 24 h; } >pnm/two_pam_alpha
{ printf '\x40P7\nWIDTH 2\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n'; bytes 12 i; } >pnm/pam_rgb
{ printf '\x11P6\n4 2\n255\n'; bytes 24 j; printf 'P6\n2 2\n255\n'; bytes 12 k; } >pnm/size_change
# Grey, two-byte samples, maxvals that are not 2^n-1, alpha with grey.
{ printf '\x80P5\n3 2\n255\n'; bytes 6 r; printf 'P5\n3 2\n255\n'; bytes 6 s; } >pnm/two_pgm
{ printf '\x80P5\n3 2\n1000\n'; bytes 12 '\001'; } >pnm/pgm_maxval_1000
{ printf '\x80P6\n2 2\n65535\n'; bytes 24 t; } >pnm/ppm_16bit
{ printf '\x80P6\n2 2\n100\n'; bytes 12 '\144'; } >pnm/ppm_maxval_100
{ printf '\x40P7\nWIDTH 2\nHEIGHT 2\nDEPTH 2\nMAXVAL 4095\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n'; bytes 16 '\017'; } >pnm/pam_grey_alpha_12bit
{ printf '\x40P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 511\nTUPLTYPE RGB_ALPHA\nENDHDR\n'; bytes 16 '\001'; } >pnm/pam_rgba_9bit

# Binding: the parameter string, the positional kinds, one word per line.
printf 'c[span]i[tol]i[ry]b[gu]b[bv]b[uspan]i[utol]i[vspan]i[vtol]i\nc\nspan=5\ntol=3\nry=false' >binding/module
printf 'c[x]f[s]s\nc\nx=1.5e3\ns=hello' >binding/float_string
printf 'ib[n]i\nib\nn=-7' >binding/positional
printf '[a]i[b]b\n\nb=true\na=+4' >binding/only_named
