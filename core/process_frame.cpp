#include "core/process_frame.h"

#include <cstddef>
#include <cstring>

#include "core/filter_channel.h"
#include "core/pixel_type.h"

namespace harnox {
namespace {

// One channel at the same offset and step in both frames.
struct Channel {
    const std::uint8_t* src;
    std::int32_t srcPitch;
    std::uint8_t* dst;
    std::int32_t dstPitch;
    std::int32_t sampleStep;
    std::int32_t width;
    std::int32_t height;
};

void Filter(const Channel& c, std::uint8_t* scratch, std::int32_t span, std::int32_t tol,
            FilterLinesFn kernel) {
    FilterChannel(scratch, c.src, c.srcPitch, c.dst, c.dstPitch, c.sampleStep, c.width, c.height,
                  span, tol, kernel);
}

void Copy(const Channel& c, CopyChannelFn copyChannel) {
    copyChannel(c.src, c.srcPitch, c.dst, c.dstPitch, c.sampleStep, c.width, c.height);
}

void Blit(const Channel& c, const BlockCopy& blockCopy) {
    blockCopy(c.dst, c.dstPitch, c.src, c.srcPitch, c.width, c.height);
}

}  // namespace

void RowBlockCopy::operator()(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                              std::int32_t srcPitch, std::int32_t rowSize,
                              std::int32_t rows) const {
    for (std::int32_t r = 0; r < rows; ++r)
        std::memcpy(dst + static_cast<std::ptrdiff_t>(r) * dstPitch,
                    src + static_cast<std::ptrdiff_t>(r) * srcPitch,
                    static_cast<std::size_t>(rowSize));
}

void ProcessFrame(const Settings& s, std::int32_t width, std::int32_t pixelType,
                  std::uint8_t* scratch, const SourceView& src, const DestinationView& dst,
                  const BlockCopy& blockCopy, FilterLinesFn kernel, CopyChannelFn copyChannel) {
    const std::int32_t step = pixel::BytesPerPixel(pixelType);
    const std::int32_t height = src.height;
    auto packed = [&](std::int32_t offset, std::int32_t sampleStep, std::int32_t samples) {
        return Channel{src.main + offset, src.pitch, dst.main + offset, dst.pitch,
                       sampleStep,        samples,   height};
    };

    // The first channel starts every pixel, with the pixel's own step.
    const Channel first = packed(0, step, width);
    if (s.ry) Filter(first, scratch, s.span, s.tol, kernel);

    if (pixel::IsRGB(pixelType)) {
        const Channel second = packed(1, step, width);
        const Channel third = packed(2, step, width);
        if (!s.ry) Copy(first, copyChannel);
        if (!s.gu) Copy(second, copyChannel);
        if (!s.bv) Copy(third, copyChannel);
        if (pixel::IsRGB32(pixelType)) Copy(packed(3, 4, width), copyChannel);
        if (s.gu) Filter(second, scratch, s.uspan, s.utol, kernel);
        if (s.bv) Filter(third, scratch, s.vspan, s.vtol, kernel);
    } else if (pixel::IsYUY2(pixelType)) {
        const Channel u = packed(1, 4, width / 2);
        const Channel v = packed(3, 4, width / 2);
        if (!s.ry) Copy(first, copyChannel);
        if (!s.gu) Copy(u, copyChannel);
        if (!s.bv) Copy(v, copyChannel);
        if (s.bv) Filter(v, scratch, s.vspan, s.vtol, kernel);
        if (s.gu) Filter(u, scratch, s.uspan, s.utol, kernel);
    } else {
        auto plane = [&](const std::uint8_t* from, std::uint8_t* to) {
            return Channel{from, src.chromaPitch, to, dst.chromaPitch, 1, src.chromaRowSize,
                           src.chromaHeight};
        };
        const Channel u = plane(src.u, dst.u);
        const Channel v = plane(src.v, dst.v);
        if (!s.ry) Blit(first, blockCopy);
        if (!s.gu) Blit(u, blockCopy);
        if (!s.bv) Blit(v, blockCopy);
        if (s.bv) Filter(v, scratch, s.vspan, s.vtol, kernel);
        if (s.gu) Filter(u, scratch, s.uspan, s.utol, kernel);
    }
}

}  // namespace harnox
