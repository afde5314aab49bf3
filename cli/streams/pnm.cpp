#include "cli/streams/pnm.h"

#include "cli/streams/header_text.h"

namespace harnox {
namespace cli {
namespace {

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxTokenBytes = 64;

struct ImageHeader {
    Container container = Container::PPM;
    PixelFormat format = PixelFormat::RGB24;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// A header fault before it is tied to a frame.
struct HeaderError {
    std::string message;
};

bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

class HeaderParser {
public:
    explicit HeaderParser(ByteReader& input) : input_(input), start_(input.Position()) {}

    ImageHeader Parse() {
        if (Next() != 'P') throw HeaderError{"not a PPM or PAM image (no P6 or P7 magic number)"};
        int kind = Next();
        if (kind == '6') return ParsePpm();
        if (kind == '7') return ParsePam();
        const std::string magic = {'P', static_cast<char>(kind)};
        throw HeaderError{"unsupported image kind " + Quote(magic) +
                          " (harnox reads binary P6 and P7)"};
    }

private:
    int Next() {
        int c = input_.Get();
        if (c < 0) throw HeaderError{"the stream ends inside the image header"};
        if (input_.Position() - start_ > kMaxHeaderBytes) {
            throw HeaderError{"the image header is longer than 64 KiB"};
        }
        return c;
    }

    ImageHeader ParsePpm() {
        ImageHeader header;
        header.width = NumberToken("width");
        header.height = NumberToken("height");
        CheckMaxval(NumberToken("maxval"));
        if (!IsSpace(Next())) throw HeaderError{"no blank after the PPM maxval"};
        return header;
    }

    std::int64_t NumberToken(const char* name) {
        int c = Next();
        for (;;) {
            if (c == '#') {
                while (c != '\n' && c != '\r') c = Next();
            } else if (!IsSpace(c)) {
                break;
            }
            c = Next();
        }
        std::string token(1, static_cast<char>(c));
        while (!IsSpace(input_.Peek()) && input_.Peek() != '#' && input_.Peek() >= 0) {
            if (token.size() == kMaxTokenBytes) throw HeaderError{std::string("damaged ") + name};
            token += static_cast<char>(Next());
        }
        if (input_.Peek() < 0) throw HeaderError{"the stream ends inside the image header"};
        std::optional<std::int64_t> value = ParseInt64(token);
        if (!value) throw HeaderError{std::string("damaged ") + name + " " + Quote(token)};
        return *value;
    }

    ImageHeader ParsePam() {
        if (!IsSpace(Next())) throw HeaderError{"no line break after P7"};
        ImageHeader header;
        header.container = Container::PAM;
        std::int64_t depth = -1, maxval = -1;
        header.width = header.height = -1;
        std::string tupleType;
        for (;;) {
            std::string line;
            for (int c = Next(); c != '\n'; c = Next()) line += static_cast<char>(c);
            std::size_t begin = line.find_first_not_of(" \t\r");
            if (begin == std::string::npos || line[begin] == '#') continue;
            std::size_t end = line.find_first_of(" \t\r", begin);
            std::string key = line.substr(begin, end == std::string::npos ? end : end - begin);
            std::string rest;
            if (end != std::string::npos) {
                std::size_t from = line.find_first_not_of(" \t\r", end);
                std::size_t to = line.find_last_not_of(" \t\r");
                if (from != std::string::npos) rest = line.substr(from, to + 1 - from);
            }
            if (key == "ENDHDR") break;
            if (key == "TUPLTYPE") {
                tupleType += (tupleType.empty() ? "" : " ") + rest;
                continue;
            }
            std::int64_t* field = key == "WIDTH"    ? &header.width
                                  : key == "HEIGHT" ? &header.height
                                  : key == "DEPTH"  ? &depth
                                  : key == "MAXVAL" ? &maxval
                                                    : nullptr;
            if (!field) throw HeaderError{"unknown PAM header line " + Quote(line)};
            std::optional<std::int64_t> value = ParseInt64(rest);
            if (!value) throw HeaderError{"damaged PAM header line " + Quote(line)};
            if (*value < 0) throw HeaderError{"the PAM " + key + " is negative: " + Quote(line)};
            *field = *value;
        }
        if (header.width < 0 || header.height < 0 || depth < 0 || maxval < 0) {
            throw HeaderError{"the PAM header lacks WIDTH, HEIGHT, DEPTH or MAXVAL"};
        }
        CheckMaxval(maxval);
        if (tupleType == "RGB" && depth == 3) {
            header.format = PixelFormat::RGB24;
        } else if (tupleType == "RGB_ALPHA" && depth == 4) {
            header.format = PixelFormat::RGB32;
        } else {
            throw HeaderError{"PAM TUPLTYPE " + Quote(tupleType) + " with DEPTH " +
                              std::to_string(depth) +
                              " is not supported (harnox reads RGB and RGB_ALPHA)"};
        }
        return header;
    }

    static void CheckMaxval(std::int64_t maxval) {
        if (maxval != 255) {
            throw HeaderError{"maxval " + std::to_string(maxval) +
                              " is not supported (harnox reads 8-bit images, maxval 255)"};
        }
    }

    ByteReader& input_;
    std::uint64_t start_;
};

ImageHeader ParseHeader(ByteReader& input) { return HeaderParser(input).Parse(); }

std::string Describe(Container container, PixelFormat format, std::int64_t width,
                     std::int64_t height) {
    return std::string(container == Container::PAM ? "a PAM " : "a PPM ") + FormatName(format) +
           " image of " + std::to_string(width) + "x" + std::to_string(height);
}

std::size_t BytesPerPixel(PixelFormat format) { return format == PixelFormat::RGB32 ? 4 : 3; }

// Takes the header of an image after the first off input: false at a clean
// end of the stream, StreamFault naming the frame for a damaged header or
// one unlike the first image's.
bool NextHeader(ByteReader& input, const StreamInfo& first, std::int64_t frame) {
    while (IsSpace(input.Peek())) input.Get();
    if (input.Peek() < 0) return false;
    ImageHeader header;
    try {
        header = ParseHeader(input);
    } catch (const HeaderError& error) {
        throw StreamFault(frame, FrameLabel(frame) + ": " + error.message);
    }
    if (header.container != first.container || header.format != first.format ||
        header.width != first.width || header.height != first.height) {
        throw StreamFault(frame, FrameLabel(frame) + " is " +
                                     Describe(header.container, header.format, header.width,
                                              header.height) +
                                     ", but the first is " +
                                     Describe(first.container, first.format, first.width,
                                              first.height));
    }
    return true;
}

}  // namespace

PnmReader::PnmReader(ByteReader& input, const ReaderOptions& options) : RawFrameReader(input) {
    ImageHeader header;
    try {
        header = ParseHeader(input_);
    } catch (const HeaderError& error) {
        throw StreamFault(-1, error.message);
    }
    frameBytes_ = CheckFrameSize(header.width, header.height, header.format, options.limits);
    info_.container = header.container;
    info_.format = header.format;
    info_.width = static_cast<std::int32_t>(header.width);
    info_.height = static_cast<std::int32_t>(header.height);
    info_.bytesPerFrame = input_.Position() + frameBytes_;
}

bool PnmReader::TakeHeader(FrameProperties&) {
    if (!headerRead_ && !NextHeader(input_, info_, frameIndex_)) return false;
    headerRead_ = false;
    return true;
}

int PnmReader::SampleRows(const ReadSlot& slot, MutableRows (&runs)[kMaxRuns]) const {
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    // The picture's top row is the frame's last row in memory.
    runs[0] = {slot.frame.planes[0].data + static_cast<std::ptrdiff_t>(h - 1) * slot.frame.planes[0].pitch,
               -slot.frame.planes[0].pitch, w * BytesPerPixel(info_.format), h};
    return 1;
}

void PnmReader::Convert(ReadSlot& slot) const {
    convert_.swapRedBlue(slot.frame.planes[0].data, slot.frame.planes[0].pitch, slot.frame.planes[0].data, slot.frame.planes[0].pitch,
                         static_cast<std::int32_t>(BytesPerPixel(info_.format)), info_.width,
                         info_.height);
}

PnmWriter::PnmWriter(ByteWriter& output, const StreamInfo& info) : output_(output), info_(info) {
    const std::string size = std::to_string(info.width) + " " + std::to_string(info.height);
    if (info.container == Container::PPM) {
        header_ = "P6\n" + size + "\n255\n";
    } else {
        const bool alpha = info.format == PixelFormat::RGB32;
        header_ = "P7\nWIDTH " + std::to_string(info.width) + "\nHEIGHT " +
                  std::to_string(info.height) + "\nDEPTH " + (alpha ? "4" : "3") +
                  "\nMAXVAL 255\nTUPLTYPE " + (alpha ? "RGB_ALPHA" : "RGB") + "\nENDHDR\n";
    }
}

std::size_t PnmWriter::StagingBytes() const {
    return static_cast<std::size_t>(info_.width) * static_cast<std::size_t>(info_.height) *
           BytesPerPixel(info_.format);
}

// Red and blue trade places in the frame itself where it is writable, the
// rows going out bottom-up in memory; otherwise in staging, top-down.
void PnmWriter::Stage(WriteSlot& slot) const {
    const auto pixelBytes = static_cast<std::int32_t>(BytesPerPixel(info_.format));
    if (slot.writable.planes[0].data) {
        convert_.swapRedBlue(slot.writable.planes[0].data, slot.writable.planes[0].pitch, slot.writable.planes[0].data,
                             slot.writable.planes[0].pitch, pixelBytes, info_.width, info_.height);
        slot.staged = false;
        return;
    }
    const FrameOut& frame = slot.frame;
    const auto h = static_cast<std::size_t>(info_.height);
    // The frame's last row in memory is the picture's top row.
    convert_.swapRedBlue(frame.planes[0].data + static_cast<std::ptrdiff_t>(h - 1) * frame.planes[0].pitch,
                         -frame.planes[0].pitch, slot.staging,
                         static_cast<std::ptrdiff_t>(static_cast<std::size_t>(info_.width) *
                                                     static_cast<std::size_t>(pixelBytes)),
                         pixelBytes, info_.width, info_.height);
    slot.staged = true;
}

void PnmWriter::Emit(const WriteSlot& slot) {
    output_.Write(header_);
    if (slot.staged) {
        output_.Write(slot.staging, StagingBytes());
        return;
    }
    const FrameOut& frame = slot.frame;
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    output_.WriteRows({frame.planes[0].data + static_cast<std::ptrdiff_t>(h - 1) * frame.planes[0].pitch, -frame.planes[0].pitch,
                       w * BytesPerPixel(info_.format), h});
}

}  // namespace cli
}  // namespace harnox
