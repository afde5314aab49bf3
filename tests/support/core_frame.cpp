/*
 * Builds a test frame in one heap buffer: the main plane at a 64-byte aligned pitch, followed for
 * 4:2:0 types by the U and V planes at their own aligned pitch. The constructor sizes the buffer
 * and paints it from a generator with a fixed seed, so two frames of the same type, size and
 * content hold the same bytes. Source and Destination point the core's views into that buffer. The
 * count methods give the sample and byte totals that tests compare against, leaving out row
 * padding.
 */
#include "core_frame.h"

#include <cmath>
#include <cstddef>
#include <random>

#include "core/pixel_type.h"

namespace harnox::test {

namespace {

// Rounds up to a multiple of 64: 100 gives 128, and 128 stays 128.
std::int32_t Align64(std::int32_t bytes) { return (bytes + 63) / 64 * 64; }

// Only rowBytes bytes of each row are painted, so the padding up to the pitch keeps the zeros from
// resize. The same rng carries on across calls, so chroma continues the luma's sequence.
void Paint(std::uint8_t* row0, std::int32_t pitch, std::int32_t rowBytes, std::int32_t rows,
           Content content, std::mt19937& rng) {
    for (std::int32_t i = 0; i < rows; ++i) {
        std::uint8_t* row = row0 + static_cast<std::ptrdiff_t>(i) * pitch;
        for (std::int32_t j = 0; j < rowBytes; ++j) {
            if (content == Content::kNoise) {
                row[j] = static_cast<std::uint8_t>(rng() & 0xFF);
                continue;
            }
            // The wave stays within 38..218, so the added -2..+2 cannot leave 0..255. Neighbouring
            // samples differ by little, which is what makes the content smooth.
            const double wave = 128 + 90 * std::sin(0.013 * i) * std::cos(0.009 * j);
            row[j] = static_cast<std::uint8_t>(static_cast<int>(wave) + static_cast<int>(rng() % 5) - 2);
        }
    }
}

}  // namespace

Frame::Frame(std::int32_t type, std::int32_t width, std::int32_t height, Content content)
    : type_(type), width_(width), height_(height),
      pitch_(Align64(width * pixel::BytesPerPixel(type))) {
    // Chroma starts right after the main plane. U's height/2 rows come first, then V's, both at
    // chromaPitch_, so an odd height drops its last chroma row.
    std::size_t size = static_cast<std::size_t>(pitch_) * height;
    if (pixel::IsPlanar420(type)) {
        chromaPitch_ = Align64(width / 2);
        chromaOffset_ = static_cast<std::int64_t>(size);
        size += 2 * static_cast<std::size_t>(chromaPitch_) * (height / 2);
    }
    bytes_.resize(size);
    std::mt19937 rng(12345);
    Paint(bytes_.data(), pitch_, width * pixel::BytesPerPixel(type), height, content, rng);
    // chromaPitch_ is nonzero only for 4:2:0 types. One Paint covers U and V together,
    // 2*(height/2) rows, because V follows U directly at the same pitch.
    if (chromaPitch_ != 0)
        Paint(bytes_.data() + chromaOffset_, chromaPitch_, width / 2, 2 * (height / 2), content, rng);
}

SourceView Frame::Source() const {
    SourceView v;
    v.main = bytes_.data();
    v.pitch = pitch_;
    v.height = height_;
    if (chromaPitch_ != 0) {
        v.u = bytes_.data() + chromaOffset_;
        // V starts height/2 chroma rows after U, matching the layout the constructor allocated.
        v.v = v.u + static_cast<std::ptrdiff_t>(chromaPitch_) * (height_ / 2);
        v.chromaPitch = chromaPitch_;
        v.chromaRowSize = width_ / 2;
        v.chromaHeight = height_ / 2;
    }
    return v;
}

DestinationView Frame::Destination() {
    DestinationView v;
    v.main = bytes_.data();
    v.pitch = pitch_;
    if (chromaPitch_ != 0) {
        v.u = bytes_.data() + chromaOffset_;
        v.v = v.u + static_cast<std::ptrdiff_t>(chromaPitch_) * (height_ / 2);
        v.chromaPitch = chromaPitch_;
    }
    return v;
}

std::int32_t Frame::SampleStep() const { return pixel::BytesPerPixel(type_); }

std::int64_t Frame::ChannelSamples() const {
    const std::int64_t pixels = static_cast<std::int64_t>(width_) * height_;
    // 4:2:0 has quarter-size U and V, while YUY2 halves chroma only horizontally; other types
    // count three channels per pixel. For a 64x32 YV12 frame: 2048 + 2*32*16 = 3072.
    if (pixel::IsPlanar420(type_)) return pixels + 2 * static_cast<std::int64_t>(width_ / 2) * (height_ / 2);
    if (pixel::IsYUY2(type_)) return pixels + 2 * static_cast<std::int64_t>(width_ / 2) * height_;
    return 3 * pixels;
}

std::int64_t Frame::PixelBytes() const {
    const std::int64_t main = static_cast<std::int64_t>(width_) * SampleStep() * height_;
    // For packed types the main plane holds everything, so width*step*height suffices. For RGB32
    // this includes the fourth byte that ChannelSamples leaves out.
    if (!pixel::IsPlanar420(type_)) return main;
    return main + 2 * static_cast<std::int64_t>(width_ / 2) * (height_ / 2);
}

}  // namespace harnox::test
