/*
 * Reads and writes a clip of concatenated binary PGM, PPM and PAM images, one image per frame
 * slot. The reader's constructor parses the first header into info_, and TakeHeader checks each
 * later header against it through NextHeader. Each image's rows land either straight in the
 * frame's main plane or in staging. Convert then checks samples against maxval and moves them into
 * the host's order and planes. The writer builds its header once; Stage reorders a frame's
 * samples, and Emit writes the header followed by those bytes.
 */
#include "cli/streams/pnm.h"

#include <cstring>

#include "cli/streams/header_text.h"
#include "cli/streams/pnm_samples.h"

namespace harnox {
namespace cli {
namespace {

// The limit is counted from where each header begins, so a header of endless blanks or comments
// ends in an error instead of being read without end.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
// A longer width, height or maxval token is reported as damaged.
constexpr std::size_t kMaxTokenBytes = 64;

// Width and height stay 64-bit until CheckFrameSize has seen them; only after that are they
// narrowed to info_'s 32-bit fields.
struct ImageHeader {
    Container container = Container::PPM;
    PixelFormat format = PixelFormat::RGB24;
    std::uint32_t maxval = 255;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// A header fault before it is tied to a frame.
struct HeaderError {
    std::string message;
};

// End of stream arrives as a negative value, which is never a blank.
bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

class HeaderParser {
public:
    // start_ lets Next cap each header of a multi-image stream on its own.
    explicit HeaderParser(ByteReader& input) : input_(input), start_(input.Position()) {}

    // P5 (grey) and P6 (RGB) share one parser, and P7 is PAM. Any other second byte, P1 to P4
    // included, is refused with the two characters quoted.
    ImageHeader Parse() {
        if (Next() != 'P') throw HeaderError{"not a PPM or PAM image (no P6 or P7 magic number)"};
        int kind = Next();
        if (kind == '5' || kind == '6') return ParsePpm(kind == '6');
        if (kind == '7') return ParsePam();
        const std::string magic = {'P', static_cast<char>(kind)};
        throw HeaderError{"unsupported image kind " + Quote(magic) +
                          " (harnox reads binary P5, P6 and P7)"};
    }

private:
    // Every header byte passes through here, so an end of stream anywhere in a header raises
    // HeaderError, and so does the size cap. The cap is checked after the read, so it fires on
    // byte 65537.
    int Next() {
        int c = input_.Get();
        if (c < 0) throw HeaderError{"the stream ends inside the image header"};
        if (input_.Position() - start_ > kMaxHeaderBytes) {
            throw HeaderError{"the image header is longer than 64 KiB"};
        }
        return c;
    }

    // Blanks and comments may come before each number. Exactly one blank after maxval is taken, so
    // the next byte read is the first sample even when that sample's value is a blank character.
    ImageHeader ParsePpm(bool rgb) {
        ImageHeader header;
        header.width = NumberToken("width");
        header.height = NumberToken("height");
        TakeMaxval(NumberToken("maxval"), rgb ? Layout::BGR : Layout::Grey, header);
        if (!IsSpace(Next())) throw HeaderError{"no blank after the PPM maxval"};
        return header;
    }

    std::int64_t NumberToken(const char* name) {
        // Skips blanks and # comments up to the token's first byte. A comment runs to a CR or LF,
        // and that line end is then skipped as a blank.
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
        // The delimiter is only peeked, never taken, which lets ParsePpm require and consume the
        // single blank after maxval.
        while (!IsSpace(input_.Peek()) && input_.Peek() != '#' && input_.Peek() >= 0) {
            if (token.size() == kMaxTokenBytes) throw HeaderError{std::string("damaged ") + name};
            token += static_cast<char>(Next());
        }
        // A token that reaches the end of the stream is refused even when its digits are complete.
        if (input_.Peek() < 0) throw HeaderError{"the stream ends inside the image header"};
        std::optional<std::int64_t> value = ParseInt64(token);
        if (!value) throw HeaderError{std::string("damaged ") + name + " " + Quote(token)};
        return *value;
    }

    // Reads line by line up to ENDHDR, skipping blank and # lines and splitting each other line
    // into a key and its trimmed rest. TUPLTYPE lines add up, joined by one space. A repeated
    // numeric key keeps its last value.
    ImageHeader ParsePam() {
        if (!IsSpace(Next())) throw HeaderError{"no line break after P7"};
        ImageHeader header;
        header.container = Container::PAM;
        std::int64_t depth = -1, maxval = -1;
        // -1 marks a field not yet seen, which is why a negative value is refused for every
        // numeric key.
        header.width = header.height = -1;
        std::string tupleType;
        for (;;) {
            std::string line;
            // Lines end at LF only; a CR before the LF is trimmed with the other blanks.
            for (int c = Next(); c != '\n'; c = Next()) line += static_cast<char>(c);
            std::size_t begin = line.find_first_not_of(" \t\r");
            if (begin == std::string::npos || line[begin] == '#') continue;
            std::size_t end = line.find_first_of(" \t\r", begin);
            // With no blank after the key, the whole line is the key and rest stays empty, so a
            // numeric key then fails to parse.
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
        // Only these four type and depth pairs are accepted; YUY2 serves only as the marker for
        // none of them.
        const Layout layout = tupleType == "GRAYSCALE" && depth == 1         ? Layout::Grey
                              : tupleType == "GRAYSCALE_ALPHA" && depth == 2 ? Layout::GreyAlpha
                              : tupleType == "RGB" && depth == 3             ? Layout::BGR
                              : tupleType == "RGB_ALPHA" && depth == 4       ? Layout::BGRA
                                                                             : Layout::YUY2;
        if (layout == Layout::YUY2) {
            throw HeaderError{"PAM TUPLTYPE " + Quote(tupleType) + " with DEPTH " +
                              std::to_string(depth) +
                              " is not supported (harnox reads GRAYSCALE, GRAYSCALE_ALPHA, RGB "
                              "and RGB_ALPHA)"};
        }
        TakeMaxval(maxval, layout, header);
        return header;
    }

    // The depth is the bits maxval needs, 8 at least; the samples keep
    // their values. Deep RGB goes to the host as planes, which take every
    // depth as packed RGB does not.
    static void TakeMaxval(std::int64_t maxval, Layout layout, ImageHeader& header) {
        if (maxval < 1 || maxval > 65535) {
            throw HeaderError{"maxval " + std::to_string(maxval) +
                              " is not supported (harnox reads maxval 1 to 65535)"};
        }
        // This finds the smallest depth from 8 whose range covers maxval: 255 gives 8, 256 gives
        // 9, 1023 gives 10 and 65535 gives 16.
        int bits = 8;
        while ((std::int64_t{1} << bits) <= maxval) ++bits;
        // Any RGB deeper than 8 bits becomes planar, even at 16 bits.
        if (bits > 8 && layout == Layout::BGR) layout = Layout::RGBP;
        if (bits > 8 && layout == Layout::BGRA) layout = Layout::RGBAP;
        header.format = {layout, static_cast<std::uint8_t>(bits)};
        header.maxval = static_cast<std::uint32_t>(maxval);
    }

    ByteReader& input_;
    std::uint64_t start_;
};

ImageHeader ParseHeader(ByteReader& input) { return HeaderParser(input).Parse(); }

// maxval is left out when it is 255, so a 16-bit grey PAM reads as a PAM Y16 image with maxval
// 65535.
std::string Describe(Container container, PixelFormat format, std::uint32_t maxval,
                     std::int64_t width, std::int64_t height) {
    return std::string(container == Container::PAM ? "a PAM " : "a PPM ") + FormatName(format) +
           " image of " + std::to_string(width) + "x" + std::to_string(height) +
           (maxval == 255 ? "" : " with maxval " + std::to_string(maxval));
}

// Takes the header of an image after the first off input: false at a clean
// end of the stream, StreamFault naming the frame for a damaged header or
// one unlike the first image's.
bool NextHeader(ByteReader& input, const StreamInfo& first, std::int64_t frame) {
    while (IsSpace(input.Peek())) input.Get();
    // Blanks between images are skipped first, so whitespace after the last image ends the clip
    // cleanly instead of being reported as a damaged header.
    if (input.Peek() < 0) return false;
    ImageHeader header;
    try {
        header = ParseHeader(input);
    } catch (const HeaderError& error) {
        throw StreamFault(frame, FrameLabel(frame) + ": " + error.message);
    }
    // All five header facts must match; a different maxval alone is refused even at the same
    // depth.
    if (header.container != first.container || header.format != first.format ||
        header.maxval != first.maxval || header.width != first.width ||
        header.height != first.height) {
        throw StreamFault(frame, FrameLabel(frame) + " is " +
                                     Describe(header.container, header.format, header.maxval,
                                              header.width, header.height) +
                                     ", but the first is " +
                                     Describe(first.container, first.format, first.maxval,
                                              first.width, first.height));
    }
    return true;
}

}  // namespace

// Faults in the first header carry frame -1.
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
    info_.maxval = header.maxval;
    info_.width = static_cast<std::int32_t>(header.width);
    info_.height = static_cast<std::int32_t>(header.height);
    // The input sits just past the first header here, so bytesPerFrame is that header's length
    // plus the sample bytes.
    info_.bytesPerFrame = input_.Position() + frameBytes_;
}

bool PnmReader::TakeHeader(FrameProperties&) {
    // The constructor already took the first image's header, so the first call only clears
    // headerRead_. Each later call parses the next header, and false means the clip ended cleanly
    // between images.
    if (!headerRead_ && !NextHeader(input_, info_, frameIndex_)) return false;
    headerRead_ = false;
    return true;
}

namespace {

// Whether the stream's rows go straight into the frame: grey, and 8-bit
// packed RGB (bottom-up, red and blue then trading places).
bool ReadsStraight(PixelFormat format) {
    return format.layout == Layout::Grey || format.IsPacked();
}

std::size_t PixelBytes(PixelFormat format) {
    // These are the bytes of one stream pixel: 16-bit RGB gives 3 * 2 = 6, and 8-bit grey with
    // alpha gives 2.
    return static_cast<std::size_t>(PnmChannels(format).count * format.SampleBytes());
}

// A maxval below what a sample's bytes hold lets samples exceed it.
bool MaxvalBinds(const StreamInfo& info) {
    // Maxval 255 at one byte, or 65535 at two, cannot be exceeded and skips the check. Maxval 1000
    // at 10 bits must be checked, because two bytes hold up to 65535.
    return info.maxval != (info.format.SampleBytes() == 1 ? 255u : 65535u);
}

}  // namespace

std::size_t PnmReader::StagingBytes() const {
    // Formats read straight need no staging.
    return ReadsStraight(info_.format) ? 0 : static_cast<std::size_t>(frameBytes_);
}

int PnmReader::SampleRows(const ReadSlot& slot, MutableRows (&runs)[kMaxRuns]) const {
    // Each image is one run of rows, the ones StreamRows describes.
    runs[0] = StreamRows(slot);
    return 1;
}

// Where the picture's rows lie as read: in staging, or in the frame's main
// plane (the picture's top row last in memory when packed).
MutableRows PnmReader::StreamRows(const ReadSlot& slot) const {
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    const std::size_t rowBytes = w * PixelBytes(info_.format);
    if (!ReadsStraight(info_.format)) {
        // Staging rows are packed back to back, so the pitch equals the row's byte count.
        return {slot.staging, static_cast<std::ptrdiff_t>(rowBytes), rowBytes, h};
    }
    const PlaneMemory<std::uint8_t>& main = slot.frame.planes[0];
    // Grey rows go top-down into the plane at the frame's pitch, filling only the picture's bytes
    // of each row.
    if (!info_.format.IsPacked()) return {main.data, main.pitch, rowBytes, h};
    // Packed rows start at the plane's last row and step back by the pitch, so the stream's top
    // row lands at the bottom of the bottom-up frame.
    return {main.data + static_cast<std::ptrdiff_t>(h - 1) * main.pitch, -main.pitch, rowBytes, h};
}

void PnmReader::Convert(ReadSlot& slot) const {
    const PixelFormat format = info_.format;
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    const PnmChannels channels(format);
    // The check runs on the rows as read, before any swap, so 16-bit samples are still big-endian,
    // as FindAboveMaxval reads them.
    if (MaxvalBinds(info_)) {
        const MutableRows rows = StreamRows(slot);
        std::size_t row = 0, column = 0;
        if (FindAboveMaxval({rows.first, rows.pitch, rows.rowBytes, rows.rows}, channels.count,
                            format.SampleBytes(), info_.maxval, row, column)) {
            throw StreamFault(slot.index, FrameLabel(slot.index) + ": a sample at row " +
                                              std::to_string(row) + ", column " +
                                              std::to_string(column) + " is above maxval " +
                                              std::to_string(info_.maxval));
        }
    }
    const PlaneMemory<std::uint8_t>& main = slot.frame.planes[0];
    if (format.IsPacked()) {
        // Only 8-bit RGB and RGBA are packed, and their red and blue swap in place in the frame.
        convert_.swapRedBlue(main.data, main.pitch, main.data, main.pitch,
                             static_cast<std::int32_t>(PixelBytes(format)), info_.width,
                             info_.height);
    } else if (ReadsStraight(format)) {
        // Straight grey at 16 bits was read big-endian, so each row's 2 * w bytes are swapped;
        // 8-bit grey needs nothing.
        if (format.SampleBytes() == 2) SwapSampleBytes(main.data, main.pitch, 2 * w, h);
    } else {
        // Deep RGB, RGBA and grey with alpha are spread from staging into their planes. Filling
        // afterwards touches only GreyAlpha's U and V.
        SplitPnmRows(slot.staging, w, h, channels, format.SampleBytes(), slot.frame);
        FillFiller(slot.frame);
    }
}

// The chroma planes that grey with alpha goes to the host with: neutral,
// so that they stay as they are.
void PnmReader::FillFiller(const FrameIn& frame) const {
    const PixelFormat format = info_.format;
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    // This is half of the depth's range: 128 at 8 bits, 512 at 10 and 32768 at 16.
    const std::uint32_t neutral = 1u << (format.bits - 1);
    for (int p = 0; p < format.PlaneCount(); ++p) {
        if (!format.Plane(p).filler) continue;
        for (std::size_t r = 0; r < h; ++r) {
            std::uint8_t* row = frame.planes[p].data + static_cast<std::ptrdiff_t>(r) * frame.planes[p].pitch;
            if (format.SampleBytes() == 1) {
                std::memset(row, static_cast<int>(neutral), w);
                continue;
            }
            // Deep filler samples are written low byte first, as the frame's other planes hold
            // them after SplitPnmRows.
            for (std::size_t x = 0; x < w; ++x) {
                row[2 * x] = static_cast<std::uint8_t>(neutral);
                row[2 * x + 1] = static_cast<std::uint8_t>(neutral >> 8);
            }
        }
    }
}

PnmWriter::PnmWriter(ByteWriter& output, const StreamInfo& info) : output_(output), info_(info) {
    const std::string size = std::to_string(info.width) + " " + std::to_string(info.height);
    const std::string maxval = std::to_string(info.maxval);
    const PnmChannels channels(info.format);
    if (info.container == Container::PPM) {
        // PPM writes P6 for RGB and P5 otherwise. maxval goes back out as the reader took it.
        header_ = (info.format.IsRGB() ? "P6\n" : "P5\n") + size + "\n" + maxval + "\n";
    } else {
        // Indexed by channel count minus one, so DEPTH and TUPLTYPE form the same pairs the reader
        // accepts.
        static const char* const kTupleTypes[] = {"GRAYSCALE", "GRAYSCALE_ALPHA", "RGB", "RGB_ALPHA"};
        header_ = "P7\nWIDTH " + std::to_string(info.width) + "\nHEIGHT " +
                  std::to_string(info.height) + "\nDEPTH " + std::to_string(channels.count) +
                  "\nMAXVAL " + maxval + "\nTUPLTYPE " + kTupleTypes[channels.count - 1] +
                  "\nENDHDR\n";
    }
}

std::size_t PnmWriter::StagingBytes() const {
    // This is the whole picture at the stream's pixel size, top-down, with no row padding.
    return static_cast<std::size_t>(info_.width) * static_cast<std::size_t>(info_.height) *
           PixelBytes(info_.format);
}

// Packed RGB: red and blue trade places in the frame itself where it is
// writable, the rows going out bottom-up in memory; otherwise in staging,
// top-down. Planes are joined in staging; 8-bit grey goes out as it is.
void PnmWriter::Stage(WriteSlot& slot) const {
    const PixelFormat format = info_.format;
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    if (!format.IsPacked()) {
        // Only 8-bit grey goes out straight from the frame; every other planar format, 16-bit grey
        // included, is joined into staging as big-endian, interleaved rows.
        slot.staged = !(format.layout == Layout::Grey && format.SampleBytes() == 1);
        if (slot.staged) {
            JoinPnmRows(slot.frame, PnmChannels(format), format.SampleBytes(), w, h, slot.staging);
        }
        return;
    }
    const auto pixelBytes = static_cast<std::int32_t>(PixelBytes(format));
    // When a writable frame is given, red and blue swap in place there, and the slot is marked
    // unstaged.
    if (slot.writable.planes[0].data) {
        convert_.swapRedBlue(slot.writable.planes[0].data, slot.writable.planes[0].pitch,
                             slot.writable.planes[0].data, slot.writable.planes[0].pitch,
                             pixelBytes, info_.width, info_.height);
        slot.staged = false;
        return;
    }
    const FrameOut& frame = slot.frame;
    // The frame's last row in memory is the picture's top row.
    convert_.swapRedBlue(frame.planes[0].data + static_cast<std::ptrdiff_t>(h - 1) * frame.planes[0].pitch,
                         -frame.planes[0].pitch, slot.staging,
                         static_cast<std::ptrdiff_t>(w * static_cast<std::size_t>(pixelBytes)),
                         pixelBytes, info_.width, info_.height);
    slot.staged = true;
}

void PnmWriter::Emit(const WriteSlot& slot) {
    // Every image repeats the same header, as the reader requires of a clip.
    output_.Write(header_);
    if (slot.staged) {
        output_.Write(slot.staging, StagingBytes());
        return;
    }
    const PlaneMemory<const std::uint8_t>& main = slot.frame.planes[0];
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    if (!info_.format.IsPacked()) {
        // 8-bit grey has one byte per pixel, so a row is w bytes.
        output_.WriteRows({main.data, main.pitch, w, h});
        return;
    }
    // Packed rows are written from the last in memory back to the first, which gives the picture
    // top-down.
    output_.WriteRows({main.data + static_cast<std::ptrdiff_t>(h - 1) * main.pitch, -main.pitch,
                       w * PixelBytes(info_.format), h});
}

}  // namespace cli
}  // namespace harnox
