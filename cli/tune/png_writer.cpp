#include "cli/tune/png_writer.h"

#include <zlib.h>

#include <memory>
#include <stdexcept>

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
    PutBigEndian(out, static_cast<std::uint32_t>(::crc32(0, bytes, static_cast<uInt>(out.size() - start))));
}

struct DeflateEnd {
    void operator()(z_stream* stream) const { ::deflateEnd(stream); }
};

// The rows, each after its filter byte (none), deflated at the fastest level.
std::string Deflate(const RgbImage& image) {
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 3;
    z_stream stream{};
    if (::deflateInit(&stream, Z_BEST_SPEED) != Z_OK) throw std::runtime_error("deflateInit failed");
    std::unique_ptr<z_stream, DeflateEnd> owner(&stream);
    std::string out(::deflateBound(&stream, static_cast<uLong>((rowBytes + 1) * static_cast<std::size_t>(image.height))), '\0');
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    Bytef noFilter = 0;
    for (std::int32_t y = 0; y < image.height; ++y) {
        stream.next_in = &noFilter;
        stream.avail_in = 1;
        if (::deflate(&stream, Z_NO_FLUSH) != Z_OK) throw std::runtime_error("deflate failed");
        stream.next_in = const_cast<Bytef*>(image.pixels.data() + static_cast<std::size_t>(y) * rowBytes);
        stream.avail_in = static_cast<uInt>(rowBytes);
        if (::deflate(&stream, Z_NO_FLUSH) != Z_OK) throw std::runtime_error("deflate failed");
    }
    if (::deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
    out.resize(stream.total_out);
    return out;
}

}  // namespace

std::string EncodePng(const RgbImage& image) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutBigEndian(header, static_cast<std::uint32_t>(image.width));
    PutBigEndian(header, static_cast<std::uint32_t>(image.height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, progressive
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", Deflate(image));
    PutChunk(png, "IEND", std::string());
    return png;
}

}  // namespace tune
}  // namespace harnox
