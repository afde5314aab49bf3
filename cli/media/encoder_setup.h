// Picks and configures the video encoder: its name, a pixel format it takes
// the clip in without any colour conversion, and the user's settings.
#pragma once

#include <string>

#include "cli/media/ffmpeg.h"
#include "cli/media/ffmpeg_ptr.h"
#include "cli/media/media_interface.h"
#include "cli/streams/stream_info.h"

namespace harnox {
namespace media {

// How strictly a container is asked whether it holds a codec: as strictly as
// ffmpeg's own writing, which lets mkv carry any video or audio, for example.
constexpr int kCompliance = FF_COMPLIANCE_UNOFFICIAL;

// What the clip needs an encoder to keep: its layout and depth, whether its
// alpha means something, the input's own pixel format and codec (none for a
// stream input).
struct ClipFormat {
    cli::PixelFormat host;
    bool alpha;
    AVPixelFormat preferred;
    AVCodecID codec;
};

// The encoder options.encoder names. Without one: the input's own codec
// family where its encoder is here, the container holds it and it keeps the
// clip's samples; else the container's default (libvpx-vp9 for webm,
// libx264 otherwise) where it keeps them; else an encoder that does (libx265,
// ffv1), said on stderr in one line. Throws OutputError when none does,
// naming the encoders and containers that can.
const AVCodec& FindEncoder(const MediaOutputOptions& options, const AVOutputFormat& container,
                           const ClipFormat& clip);

// A format that encoder takes and that holds host frames without loss,
// preferring the input's own; throws OutputError naming encoders that can
// take the clip when this one cannot.
AVPixelFormat ChooseEncoderFormat(const AVCodec& encoder, const AVOutputFormat& container,
                                  cli::PixelFormat host, bool alpha, AVPixelFormat preferred);

// --crf, --preset (by default the encoder's from the table of quality
// settings in encoder_setup.cpp, x264's crf 18 and preset medium) and every
// --encoder-option, as the options avcodec_open2 takes. Throws OutputError
// for a setting the encoder does not have, and for a number outside the
// range FFmpeg states for it, naming that range.
DictionaryPtr EncoderSettings(const AVCodec& encoder, const MediaOutputOptions& options);

// Throws OutputError naming the first setting avcodec_open2 left unused.
void CheckAllUsed(const AVCodec& encoder, const AVDictionary* left);

}  // namespace media
}  // namespace harnox
