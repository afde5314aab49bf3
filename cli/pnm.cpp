/*
 * Reads and writes streams of binary PPM and PAM images with 8-bit samples. The PnmReader
 * constructor parses the first header and fixes the container, pixel format and size. Each
 * ReadFrameBytes call parses the next image's header (except the first image's), refuses one that
 * differs, and reads the rows bottom-up into the frame; ConvertFrame then trades red and blue in
 * place. PnmWriter builds one header up front and writes it before every image, followed either by
 * a packed top-down copy from StageFrame or by the rows of a frame already swapped by
 * StageInFrame.
 */
#include "cli/pnm.h"

#include <algorithm>
#include <utility>

#include "cli/header_text.h"

namespace harnox {
namespace cli {
namespace {

// Counted from where each parser starts, so endless blanks or comments fail after 64 KiB instead
// of being read without end.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
// A header number may take up to 64 bytes; a 65th byte makes it damaged before ParseInt64 sees it.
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

// A new parser is made for each image, so start_ and the size limit restart with every header;
// every fault is a HeaderError.
class HeaderParser {
public:
    explicit HeaderParser(ByteReader& input) : input_(input), start_(input.Position()) {}

    ImageHeader Parse() {
        // After P, the next byte picks the syntax: 6 for PPM's blank-separated numbers, 7 for
        // PAM's keyword lines.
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

    // Exactly one blank is consumed after maxval, since the byte after it already belongs to the
    // pixels.
    ImageHeader ParsePpm() {
        ImageHeader header;
        header.width = NumberToken("width");
        header.height = NumberToken("height");
        CheckMaxval(NumberToken("maxval"));
        if (!IsSpace(Next())) throw HeaderError{"no blank after the PPM maxval"};
        return header;
    }

    // Skips blanks and # comments to the end of their line, then gathers the token up to a blank,
    // a # or the end. For example, "640#w\n480 " yields 640, and the next call skips the comment
    // and yields 480.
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
        // -1 marks a field not given, and negative values are refused below, so a missing WIDTH,
        // HEIGHT, DEPTH or MAXVAL is caught after ENDHDR.
        header.width = header.height = -1;
        std::string tupleType;
        for (;;) {
            std::string line;
            // A \r before the \n stays in the line and is trimmed with the other blanks below.
            for (int c = Next(); c != '\n'; c = Next()) line += static_cast<char>(c);
            std::size_t begin = line.find_first_not_of(" \t\r");
            if (begin == std::string::npos || line[begin] == '#') continue;
            // For example, "  WIDTH  640 \r" gives key "WIDTH" and rest "640"; a bare key leaves
            // rest empty.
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
                // TUPLTYPE lines add up, joined by a space, so only a single RGB or RGB_ALPHA line
                // matches below.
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
        // Two shapes pass: RGB with DEPTH 3 as RGB24, and RGB_ALPHA with DEPTH 4 as RGB32; RGB
        // with DEPTH 4 is refused.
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

// Words an image's kind for the mismatch fault, for example "a PPM " plus the format's name plus "
// image of 640x480".
std::string Describe(Container container, PixelFormat format, std::int64_t width,
                     std::int64_t height) {
    return std::string(container == Container::PAM ? "a PAM " : "a PPM ") + FormatName(format) +
           " image of " + std::to_string(width) + "x" + std::to_string(height);
}

// The same byte count serves the stream and the frame: 4 for RGB32, 3 otherwise.
std::size_t BytesPerPixel(PixelFormat format) { return format == PixelFormat::RGB32 ? 4 : 3; }

}  // namespace

PnmReader::PnmReader(ByteReader& input, const ReaderOptions& options)
    : input_(input), options_(options) {
    ImageHeader header;
    try {
        header = HeaderParser(input_).Parse();
    } catch (const HeaderError& error) {
        // A fault in the first header carries frame -1, since no frame has begun.
        throw StreamFault(-1, error.message);
    }
    imageBytes_ = CheckFrameSize(header.width, header.height, header.format, options.limits);
    info_.container = header.container;
    info_.format = header.format;
    info_.width = static_cast<std::int32_t>(header.width);
    info_.height = static_cast<std::int32_t>(header.height);
    // The header ends at the current position. For example, "P6\n640 480\n255\n" read from
    // position 0 leaves 15, and 640x480 RGB24 adds 921600, giving 921615.
    info_.bytesPerFrame = input_.Position() + imageBytes_;
}

bool PnmReader::ReadFrame(const FrameIn& frame) {
    if (!ReadFrameBytes(frame, nullptr)) return false;
    ConvertFrame(frame, nullptr);
    return true;
}

bool PnmReader::ReadFrameBytes(const FrameIn& frame, std::uint8_t*) {
    // Blanks between images are skipped, and an end of stream right there is the clean end
    // (false); an end anywhere later is a fault.
    if (!headerRead_) {
        while (IsSpace(input_.Peek())) input_.Get();
        if (input_.Peek() < 0) return false;
        ImageHeader header;
        try {
            header = HeaderParser(input_).Parse();
        } catch (const HeaderError& error) {
            throw StreamFault(frameIndex_, FrameLabel(frameIndex_) + ": " + error.message);
        }
        // An image of another container, format, width or height is a fault naming both
        // descriptions.
        if (header.container != info_.container || header.format != info_.format ||
            header.width != info_.width || header.height != info_.height) {
            throw StreamFault(
                frameIndex_,
                FrameLabel(frameIndex_) + " is " +
                    Describe(header.container, header.format, header.width, header.height) +
                    ", but the first is " +
                    Describe(info_.container, info_.format, info_.width, info_.height));
        }
    }
    headerRead_ = false;
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    const std::size_t pixelBytes = BytesPerPixel(info_.format);
    // The picture's top row is the frame's last row in memory.
    const MutableRows rows{frame.main + static_cast<std::ptrdiff_t>(h - 1) * frame.pitch,
                           -frame.pitch, w * pixelBytes, h};
    // ReadRows fills rows in stream order, so with h = 480 the stream's row 0 goes to frame row
    // 479 and its last row to frame row 0.
    std::size_t got = input_.ReadRows(rows);
    if (got < rows.Bytes()) {
        throw StreamFault(frameIndex_, FrameLabel(frameIndex_) + ": the stream ends after " +
                                           std::to_string(got) + " of its " +
                                           std::to_string(rows.Bytes()) + " bytes");
    }
    // frameIndex_ advances only after a whole image, so any fault above names the image being
    // read.
    ++frameIndex_;
    return true;
}

// Trades red and blue in place over the whole filled frame, 3 or 4 bytes a pixel by format.
void PnmReader::ConvertFrame(const FrameIn& frame, const std::uint8_t*) const {
    convert_.swapRedBlue(frame.main, frame.pitch, frame.main, frame.pitch,
                         static_cast<std::int32_t>(BytesPerPixel(info_.format)), info_.width,
                         info_.height);
}

// Built once and written before every image: "P6\n640 480\n255\n" for PPM, while PAM gets DEPTH 4
// and RGB_ALPHA for RGB32, and DEPTH 3 and RGB otherwise.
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

void PnmWriter::WriteFrame(const FrameOut& frame) {
    if (!staging_) staging_ = std::make_unique<ByteBuffer>(StagingBytes());
    StageFrame(frame, staging_->data());
    WriteStaged(frame, staging_->data());
}

// A packed picture with no row padding: 640x480 RGB24 needs 640 * 480 * 3 = 921600 bytes.
std::size_t PnmWriter::StagingBytes() const {
    return static_cast<std::size_t>(info_.width) * static_cast<std::size_t>(info_.height) *
           BytesPerPixel(info_.format);
}

// Reads the frame from its last row upward and writes the swapped rows back to back, so staging
// holds the picture's top row first.
void PnmWriter::StageFrame(const FrameOut& frame, std::uint8_t* staging) const {
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    const std::size_t pixelBytes = BytesPerPixel(info_.format);
    // The frame's last row in memory is the picture's top row.
    convert_.swapRedBlue(frame.main + static_cast<std::ptrdiff_t>(h - 1) * frame.pitch, -frame.pitch,
                         staging, static_cast<std::ptrdiff_t>(w * pixelBytes),
                         static_cast<std::int32_t>(pixelBytes), info_.width, info_.height);
}

// Red and blue trade places in the frame; the rows go out bottom-up in
// memory.
bool PnmWriter::StageInFrame(const FrameIn& frame) const {
    // This changes the frame itself, which then holds red first; WriteStaged, when given no
    // staging, writes these rows as they now are.
    convert_.swapRedBlue(frame.main, frame.pitch, frame.main, frame.pitch,
                         static_cast<std::int32_t>(BytesPerPixel(info_.format)), info_.width,
                         info_.height);
    return true;
}

void PnmWriter::WriteStaged(const FrameOut& frame, const std::uint8_t* staging) {
    output_.Write(header_);
    // With staging, the packed copy goes out in one write; without it, the frame's rows go out
    // from its last row in memory to its first.
    if (staging) {
        output_.Write(staging, StagingBytes());
        return;
    }
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    output_.WriteRows({frame.main + static_cast<std::ptrdiff_t>(h - 1) * frame.pitch, -frame.pitch,
                       w * BytesPerPixel(info_.format), h});
}

}  // namespace cli
}  // namespace harnox
