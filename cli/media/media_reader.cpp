#include "cli/media/media_reader.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "cli/media/frame_fields.h"
#include "cli/media/colour_tags.h"
#include "cli/media/display_rotation.h"
#include "cli/media/index_at_end.h"
#include "cli/media/input_policy.h"
#include "cli/media/library_log.h"
#include "cli/media/pixel_copy.h"
#include "cli/streams/header_text.h"
#include "cli/media/stream_copy.h"

namespace harnox {
namespace media {
namespace {

using cli::FrameLabel;
using cli::StreamFault;

// Packets of other streams may lag the video by this much in a file; past it
// the rest of the file holds nothing for a range that ended before.
constexpr std::int64_t kInterleaveWindow = 10 * AV_TIME_BASE;

// FFmpeg's log lines quoted in messages are cut after this many characters.
constexpr std::size_t kQuotedChars = 160;

AVRational NominalRate(const AVStream& stream) {
    if (stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0) return stream.avg_frame_rate;
    if (stream.r_frame_rate.num > 0 && stream.r_frame_rate.den > 0) return stream.r_frame_rate;
    return AVRational{25, 1};
}

// One decoded picture of par's size and format; an unknown format is
// counted as the widest common one (4 bytes a pixel).
std::uint64_t DecodedFrameBytes(const AVCodecParameters& par) {
    if (par.width <= 0 || par.height <= 0) return 0;
    const int bytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(par.format), par.width,
                                               par.height, 1);
    if (bytes > 0) return static_cast<std::uint64_t>(bytes);
    return 4 * static_cast<std::uint64_t>(par.width) * static_cast<std::uint64_t>(par.height);
}

// Why a picture's size does not fit its subsampled planes, or empty: the
// host's planes would lose the video's last chroma column or row.
std::string UnevenSize(PixelFormat host, int width, int height) {
    int shiftX = 0;
    int shiftY = 0;
    for (int p = 0; p < host.PlaneCount(); ++p) {
        shiftX = std::max<int>(shiftX, host.Plane(p).shiftX);
        shiftY = std::max<int>(shiftY, host.Plane(p).shiftY);
    }
    const bool wide = width % (1 << shiftX) == 0;
    const bool tall = height % (1 << shiftY) == 0;
    if (wide && tall) return "";
    if (shiftX == 1 && shiftY == 1) return "4:2:0 needs an even width and height";
    if (shiftX == 1) return "4:2:2 needs an even width";
    if (shiftX == 2) return "4:1:1 needs a width divisible by 4";
    return "4:4:0 needs an even height";
}

// A decoder with frame threads holds a picture per thread, and one more it
// refers to or hands out.
std::uint64_t DecoderFrames(int threads) {
    return static_cast<std::uint64_t>(std::max(threads, 1)) + 1;
}

// The decoder's threads: one per core (0 lets FFmpeg count them) while its
// frames take at most half of frameMemory, fewer for larger frames, and at
// least one.
int DecoderThreads(std::uint64_t frameBytes, std::uint64_t frameMemory) {
    if (frameMemory == 0 || frameBytes == 0) return 0;
    const int cores = av_cpu_count() + 1;  // as FFmpeg counts them for frame threads
    const std::uint64_t fitting = frameMemory / 2 / frameBytes;
    if (fitting >= DecoderFrames(cores)) return 0;
    return fitting > DecoderFrames(1) ? static_cast<int>(fitting - 1) : 1;
}

}  // namespace

FileReader::FileReader(const MediaInputOptions& options)
    : skipFrames_(options.skipFrames),
      i420_(options.i420),
      conversions_(BestConversions()),
      relay_(options.relay),
      fd_(options.fd) {
    Open(options);
    if (relay_) relay_->SetRest([this](std::int64_t end) { RelayRest(end); });
}

FileReader::~FileReader() {
    if (relay_) relay_->SetRest(nullptr);
}

void FileReader::Open(const MediaInputOptions& options) {
    CaptureLibraryLog();
    inputErrors_ = InputErrorsSoFar().count;
    const std::uint64_t errorsBefore = inputErrors_;
    TakeInputNotes();
    io_ = std::make_unique<InputIo>(options.fd, options.bytes);
    int result = 0;
    try {
        result = OpenConfined(*io_->Context(), format_);
        io_->RethrowFailure();
    } catch (const cli::IoError& error) {
        throw StreamFault(-1, error.what());
    }
    if (result < 0) {
        throw StreamFault(-1, "not a Y4M, PPM or PAM stream, and FFmpeg's libraries read no "
                              "media from it either (" + ErrorText(result) + ")");
    }
    WarnOfWhatWasLeftOut();
    if (IndexPassedItsSamples(*format_)) {
        throw StreamFault(-1, "this mp4 has its index at the end and cannot be read from a pipe; "
                              "give it as a file, or remux it with -movflags +faststart");
    }
    result = avformat_find_stream_info(format_.get(), nullptr);
    if (result < 0) throw StreamFault(-1, "cannot read the streams: " + ErrorText(result));

    const AVCodec* codec = nullptr;
    video_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (video_ == AVERROR_STREAM_NOT_FOUND) {
        throw StreamFault(-1, "the input has no video stream; harnox filters video");
    }
    if (video_ < 0) throw StreamFault(-1, "no decoder for the input's video stream");
    ForgetUnknownColourTags(*format_->streams[video_]->codecpar);
    const AVStream& stream = *format_->streams[video_];
    const AVCodecParameters& par = *stream.codecpar;
    // A size the header declares beyond the limits is refused before any
    // picture is decoded, and the decoder refuses pictures that grow past
    // them later: one decoded frame could otherwise take gigabytes.
    if (par.width > 0 && par.height > 0)
        cli::CheckFrameSize(par.width, par.height, PixelFormat::YV12, options.limits);
    decoder_ = MakeCodecContext(codec);
    result = avcodec_parameters_to_context(decoder_.get(), &par);
    if (result >= 0) {
        decoder_->pkt_timebase = stream.time_base;
        const auto side = static_cast<std::uint64_t>(options.limits.maxDimension);
        decoder_->max_pixels =
            static_cast<std::int64_t>(std::min(side * side, options.limits.maxFrameBytes));
        const std::uint64_t frameBytes = DecodedFrameBytes(par);
        decoder_->thread_count = DecoderThreads(frameBytes, options.frameMemory);
        decoder_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        result = avcodec_open2(decoder_.get(), codec, nullptr);
        decoderFrameBytes_ = DecoderFrames(decoder_->thread_count) * frameBytes;
    }
    if (result < 0) {
        throw StreamFault(-1, std::string("cannot open the ") + codec->name +
                                  " decoder: " + ErrorText(result));
    }

    for (unsigned i = 0; i < format_->nb_streams; ++i)
        timeBases_.push_back(format_->streams[i]->time_base);
    packet_ = MakePacket();
    frame_ = MakeFrame();

    // The first frame tells the clip's size and format: the container's
    // header may describe a later part of the stream (a transport stream
    // that changes size, say).
    try {
        opening_ = true;
        havePending_ = DecodeNext();
        opening_ = false;
        if (havePending_) firstPts_ = frame_->best_effort_timestamp;
    } catch (const cli::IoError& error) {
        throw StreamFault(-1, error.what());
    }

    const int width = havePending_ ? frame_->width : par.width;
    const int height = havePending_ ? frame_->height : par.height;
    const auto pixelFormat = static_cast<AVPixelFormat>(havePending_ ? frame_->format : par.format);
    if (!havePending_ && pixelFormat == AV_PIX_FMT_NONE) {
        const InputErrors errors = InputErrorsSoFar();
        const std::string why = errors.count != errorsBefore ? cli::Quote(errors.last, kQuotedChars)
                                : pendingFault_                ? *pendingFault_
                                                               : "it gave no picture";
        throw StreamFault(-1, std::string("cannot decode the video stream (") + codec->name +
                                  "): " + why);
    }
    layout_ = ReadableLayout(pixelFormat);
    if (!layout_) throw StreamFault(-1, RefusalFor(pixelFormat));

    PixelFormat host = layout_->host;
    if (host == PixelFormat::YV12 && i420_) host = PixelFormat::I420;
    info_.bytesPerFrame = cli::CheckFrameSize(width, height, host, options.limits);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string uneven = UnevenSize(host, width, height);
    if (!uneven.empty()) throw StreamFault(-1, uneven + "; the video is " + size);

    const AVRational rate = av_inv_q(av_inv_q(NominalRate(stream)));  // reduced
    info_.format = host;
    // As ffmpeg's Y4M header tells it: by the field shown first.
    switch (par.field_order) {
        case AV_FIELD_TT:
        case AV_FIELD_TB:
            info_.fieldOrder = cli::FieldOrder::TopFirst;
            break;
        case AV_FIELD_BB:
        case AV_FIELD_BT:
            info_.fieldOrder = cli::FieldOrder::BottomFirst;
            break;
        case AV_FIELD_PROGRESSIVE:
            info_.fieldOrder = cli::FieldOrder::Progressive;
            break;
        default:
            info_.fieldOrder = cli::FieldOrder::Unknown;
            break;
    }
    info_.width = width;
    info_.height = height;
    info_.fpsNumerator = static_cast<std::uint32_t>(rate.num);
    info_.fpsDenominator = static_cast<std::uint32_t>(rate.den);
    const bool rgb = host.IsRGB();
    info_.container = rgb ? cli::Container::PAM : cli::Container::Y4M;
    const AVRational sar = par.sample_aspect_ratio;
    if (sar.num > 0) traits_.sampleAspect = {sar.num, sar.den};
    traits_.chroma = par.chroma_location == AVCHROMA_LOC_LEFT      ? ChromaSiting::Left
                     : par.chroma_location == AVCHROMA_LOC_TOPLEFT ? ChromaSiting::TopLeft
                                                                   : ChromaSiting::Other;
    if (par.color_range == AVCOL_RANGE_JPEG || FormatName(pixelFormat).compare(0, 4, "yuvj") == 0) {
        traits_.range = ColorRange::Full;
    } else if (par.color_range == AVCOL_RANGE_MPEG) {
        traits_.range = ColorRange::Limited;
    }
    const std::optional<PlaneOrientation> turn = OrientationOf(DisplayMatrixOf(stream));
    traits_.turned = !turn || !turn->Identity();
    frameDuration_ = std::max<std::int64_t>(1, av_rescale_q(1, av_inv_q(rate), stream.time_base));
    streams_ = std::make_shared<InputStreams>(*format_, video_, layout_->av, layout_->alpha);
}

// The demuxer passes over what it cannot read in a file's header (an
// attachment beyond its size limit, a damaged element) and goes on; the
// output then lacks it, which is said once. What goes wrong in the packets
// after the header is a fault of the frames it concerns instead.
void FileReader::WarnOfWhatWasLeftOut() {
    const std::vector<std::string> notes = TakeInputNotes();
    if (notes.empty()) return;
    std::string quoted;
    for (const std::string& note : notes)
        quoted += (quoted.empty() ? "" : ", ") + cli::Quote(note, kQuotedChars);
    std::fprintf(stderr,
                 "harnox: warning: FFmpeg's libraries passed over part of the input while "
                 "opening it, which the output will lack: %s\n",
                 quoted.c_str());
}

Rational FileReader::TimeBase() const {
    const AVRational tb = format_->streams[video_]->time_base;
    return {tb.num, tb.den};
}

std::int64_t FileReader::EstimatedFrames() const {
    const AVStream& stream = *format_->streams[video_];
    if (stream.nb_frames > 0) return stream.nb_frames;
    std::int64_t duration = AV_NOPTS_VALUE;
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0) {
        duration = av_rescale_q(stream.duration, stream.time_base, AV_TIME_BASE_Q);
    } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
        duration = format_->duration;
    }
    if (duration == AV_NOPTS_VALUE) return -1;
    return av_rescale_q(duration, AV_TIME_BASE_Q, av_inv_q(NominalRate(stream)));
}

bool FileReader::Take(cli::ReadSlot& slot) {
    FrameIn frame = slot.frame;
    frame.properties = &slot.properties;
    return ReadFrame(frame);
}

bool FileReader::ReadFrame(const FrameIn& frame) {
    const bool got = havePending_ || DecodeNext();
    havePending_ = false;
    if (!got) {
        if (pendingFault_) {
            faulted_ = true;
            const std::string message = *pendingFault_;
            pendingFault_.reset();
            throw StreamFault(frameIndex_, FrameLabel(frameIndex_) + ": " + message);
        }
        if (!pictureSeen_ && !startupError_.empty()) {
            faulted_ = true;
            throw StreamFault(0, FrameLabel(0) + ": no picture could be decoded (" + startupError_ + ")");
        }
        if (!faulted_) {
            ended_ = true;
            if (relay_) relay_->MarkInputEnded();
        }
        return false;
    }
    CheckFrame();
    CheckDecoderErrors();
    CopyToHost(*frame_, *layout_, conversions_, frame);
    std::int64_t pts = frame_->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = nextPts_;
    const std::int64_t duration = FrameDuration(*frame_) > 0 ? FrameDuration(*frame_) : frameDuration_;
    nextPts_ = pts + duration;
    if (frame.properties) {
        frame.properties->pts = pts;
        frame.properties->duration = duration;
        frame.properties->flags = (IsInterlaced(*frame_) ? cli::kInterlaced : 0u) |
                                  (IsTopFieldFirst(*frame_) ? cli::kTopFieldFirst : 0u);
    }
    if (frameIndex_ < skipFrames_ && relay_) {
        // Nothing before a skipped frame is wanted; the relay stays short.
        relay_->DropEndingBy(av_rescale_q(pts, timeBases_[static_cast<std::size_t>(video_)], AV_TIME_BASE_Q),
                             timeBases_);
    }
    av_frame_unref(frame_.get());
    ++frameIndex_;
    return true;
}

bool FileReader::DecodeNext() {
    for (;;) {
        switch (ReceiveFrame()) {
            case Step::Frame:
                pictureSeen_ = true;
                return true;
            case Step::NeedPacket:
                // Other streams far ahead of the first picture stay in the
                // file until a writer can take them; the header tells the
                // video's size and format instead.
                if (opening_ && relay_ && relay_->Full()) return false;
                if (!ReadPacket()) {
                    avcodec_send_packet(decoder_.get(), nullptr);
                    draining_ = true;
                }
                continue;
            case Step::End:
                return false;
        }
    }
}

FileReader::Step FileReader::ReceiveFrame() {
    const int result = avcodec_receive_frame(decoder_.get(), frame_.get());
    if (result == 0) return Step::Frame;
    if (result == AVERROR(EAGAIN) && !draining_) return Step::NeedPacket;
    if (result != AVERROR_EOF && result != AVERROR(EAGAIN) && !pendingFault_)
        pendingFault_ = "decoding failed: " + ErrorText(result);
    return Step::End;
}

bool FileReader::ReadPacket() {
    if (pendingFault_) return false;
    const int result = av_read_frame(format_.get(), packet_.get());
    io_->RethrowFailure();
    if (result == AVERROR_EOF) {
        CheckInputErrors();
        return false;
    }
    if (result < 0) {
        pendingFault_ = "reading failed: " + ErrorText(result);
        return false;
    }
    if (packet_->stream_index == video_) {
        if (!keySent_) {
            // Packets before the first key frame of a stream joined between
            // key frames yield no picture, so what the decoder says about
            // them damages none.
            decoderErrors_ = InputErrorsSoFar().decoderCount;
            keySent_ = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
        }
        const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
        av_packet_unref(packet_.get());
        if (sent < 0) {
            pendingFault_ = "decoding failed: " + ErrorText(sent);
            return false;
        }
    } else if (relay_ && KnownStream(*packet_)) {
        relay_->Offer(packet_.get());
    } else {
        av_packet_unref(packet_.get());
    }
    CheckInputErrors();
    return !pendingFault_;
}

void FileReader::CheckInputErrors() {
    const InputErrors errors = InputErrorsSoFar();
    if (errors.count == inputErrors_) return;
    inputErrors_ = errors.count;
    // Frames decoded only to reach one sought may lack what they refer to.
    if (skipping_) return;
    if (!pictureSeen_) {
        // Errors on the way to the first picture (probing, a stream that
        // starts between key frames) damage no frame, as for ffmpeg.
        startupError_ = errors.last;
        return;
    }
    if (!pendingFault_) pendingFault_ = "the input is damaged or cut short (" + errors.last + ")";
}

void FileReader::CheckFrame() {
    const auto format = static_cast<AVPixelFormat>(frame_->format);
    if (frame_->width != info_.width || frame_->height != info_.height || format != layout_->av) {
        faulted_ = true;
        throw StreamFault(frameIndex_,
                          FrameLabel(frameIndex_) + ": the video changes from " +
                              std::to_string(info_.width) + "x" + std::to_string(info_.height) +
                              " " + FormatName(layout_->av) + " to " + std::to_string(frame_->width) +
                              "x" + std::to_string(frame_->height) + " " + FormatName(format));
    }
    if (frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT)) {
        faulted_ = true;
        const InputErrors errors = InputErrorsSoFar();
        throw StreamFault(frameIndex_, FrameLabel(frameIndex_) + ": the decoder reports the frame damaged" +
                                           (errors.last.empty() ? "" : " (" + errors.last + ")"));
    }
}

// A decoder that works on several frames at once logs a damaged frame's
// errors while it decodes it, before that frame comes out, and does not
// always mark the frame itself: a frame that comes out after such an error
// may be the damaged one, so it is not taken, the first one included.
void FileReader::CheckDecoderErrors() {
    const InputErrors errors = InputErrorsSoFar();
    if (errors.decoderCount != decoderErrors_) {
        faulted_ = true;
        throw StreamFault(frameIndex_, FrameLabel(frameIndex_) + ": the input is damaged or cut short (" +
                                           errors.last + ")");
    }
    decoderErrors_ = errors.decoderCount;
}

void FileReader::RelayRest(std::int64_t end) {
    if (ended_ || faulted_ || pendingFault_) return;
    for (;;) {
        const int result = av_read_frame(format_.get(), packet_.get());
        io_->RethrowFailure();
        if (result < 0) break;
        if (!KnownStream(*packet_)) {
            av_packet_unref(packet_.get());
            continue;
        }
        const auto index = static_cast<std::size_t>(packet_->stream_index);
        const std::int64_t start = PacketStart(*packet_, timeBases_[index]);
        if (end != AV_NOPTS_VALUE && start != AV_NOPTS_VALUE && start >= end + kInterleaveWindow) {
            av_packet_unref(packet_.get());
            break;
        }
        const bool wanted = packet_->stream_index != video_ && relay_->Wants(index) &&
                            (end == AV_NOPTS_VALUE || start == AV_NOPTS_VALUE || start < end);
        if (wanted) relay_->Offer(packet_.get());
        else av_packet_unref(packet_.get());
    }
}

// A stream that starts in the middle of the input (a transport stream joined
// to another with more or other streams) was not there when the output was
// set up from the header, so it has no place in it: it is left out.
bool FileReader::KnownStream(const AVPacket& packet) {
    const auto index = static_cast<std::size_t>(packet.stream_index);
    if (packet.stream_index >= 0 && index < timeBases_.size()) return true;
    if (lateStreams_.size() <= index) lateStreams_.resize(index + 1);
    if (packet.stream_index >= 0 && !lateStreams_[index] && index < format_->nb_streams) {
        lateStreams_[index] = true;
        std::fprintf(stderr, "harnox: warning: leaving out %s: it starts in the middle of the input\n",
                     StreamLabel(*format_->streams[index]).c_str());
    }
    return false;
}

}  // namespace media
}  // namespace harnox
