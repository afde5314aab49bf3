#include "cli/tune/png_writer.h"

#include <zlib.h>

#include <algorithm>

namespace harnox {
namespace tune {
namespace {

void PutBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.append(type, 4);
    out += data;
    const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
    PutBigEndian(out, static_cast<std::uint32_t>(::crc32_z(0, bytes, out.size() - start)));
}

// The stored blocks' room: at most 65535 bytes each, behind a 5-byte header.
constexpr std::size_t kBlock = 65535;

// Appends length bytes of the rows (each behind its filter byte, none) from
// offset at of the whole, as if they lay in one piece.
void AppendRows(std::string& out, const RgbImage& image, std::size_t at, std::size_t length) {
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 3;
    const char* pixels = reinterpret_cast<const char*>(image.pixels.data());
    while (length > 0) {
        const std::size_t row = at / (rowBytes + 1);
        const std::size_t inRow = at % (rowBytes + 1);
        if (inRow == 0) {
            out += '\0';
            ++at;
            --length;
            continue;
        }
        const std::size_t take = std::min(length, rowBytes + 1 - inRow);
        out.append(pixels + row * rowBytes + (inRow - 1), take);
        at += take;
        length -= take;
    }
}

}  // namespace

// The IDAT holds a zlib stream of stored blocks: on a local connection,
// sending the bytes as they are costs less than the fastest compression (a
// noisy 1080p frame deflates by a quarter at zlib's fastest level, in ten
// times the time). All is written into one string of the final size: fresh
// memory for a frame costs more than the copy itself.
std::string EncodePng(const RgbImage& image) {
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 3;
    const std::size_t raw = (rowBytes + 1) * static_cast<std::size_t>(image.height);
    const std::size_t blocks = std::max<std::size_t>(1, (raw + kBlock - 1) / kBlock);
    const std::size_t zlib = 2 + blocks * 5 + raw + 4;
    std::string png("\x89PNG\r\n\x1a\n", 8);
    png.reserve(8 + 25 + 12 + zlib + 12);
    std::string header;
    PutBigEndian(header, static_cast<std::uint32_t>(image.width));
    PutBigEndian(header, static_cast<std::uint32_t>(image.height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, progressive
    PutChunk(png, "IHDR", header);

    PutBigEndian(png, static_cast<std::uint32_t>(zlib));
    const std::size_t chunk = png.size();
    png += "IDAT";
    png += "\x78\x01";  // deflate, 32 KiB window, no dictionary
    uLong adler = ::adler32(0, nullptr, 0);
    std::size_t at = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t length = std::min(kBlock, raw - at);
        png += static_cast<char>(b + 1 == blocks ? 1 : 0);
        png += static_cast<char>(length & 0xff);
        png += static_cast<char>(length >> 8);
        png += static_cast<char>(~length & 0xff);
        png += static_cast<char>((~length >> 8) & 0xff);
        const std::size_t start = png.size();
        AppendRows(png, image, at, length);
        adler = ::adler32_z(adler, reinterpret_cast<const Bytef*>(png.data() + start), length);
        at += length;
    }
    PutBigEndian(png, static_cast<std::uint32_t>(adler));
    const auto* bytes = reinterpret_cast<const Bytef*>(png.data() + chunk);
    PutBigEndian(png, static_cast<std::uint32_t>(::crc32_z(0, bytes, png.size() - chunk)));
    PutChunk(png, "IEND", std::string());
    return png;
}

}  // namespace tune
}  // namespace harnox
