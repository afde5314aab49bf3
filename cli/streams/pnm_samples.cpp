/*
 * Moves samples between a PNM stream's interleaved, big-endian rows and the host's separate
 * planes, stored in the host's byte order. PnmChannels maps each stream channel, in stream order,
 * to the plane whose role matches. SplitPnmRows and JoinPnmRows walk that map in opposite
 * directions, swapping the two bytes of deep samples. SwapSampleBytes makes the same swap in place
 * for single-plane rows, and FindAboveMaxval scans stream-order samples for the first one above
 * maxval.
 */
#include "cli/streams/pnm_samples.h"

#include <utility>

namespace harnox {
namespace cli {
namespace {

// The stream's channels in order, by the role of the plane each goes to.
constexpr PlaneRole kGrey[] = {PlaneRole::Y, PlaneRole::A};
// The stream order is R, G, B, while the planar table lists G, B, R, so for RGBP channel 0 (red)
// maps to plane 2.
constexpr PlaneRole kRgb[] = {PlaneRole::R, PlaneRole::G, PlaneRole::B, PlaneRole::A};

std::uint32_t Sample(const std::uint8_t* at, int sampleBytes) {
    // Two-byte samples are read big-endian, as the stream stores them.
    return sampleBytes == 1 ? at[0] : (std::uint32_t{at[0]} << 8) | at[1];
}

}  // namespace

PnmChannels::PnmChannels(PixelFormat format) {
    const PlaneRole* roles = format.IsRGB() ? kRgb : kGrey;
    // For GreyAlpha this gives 2 channels, with Y mapped to plane 0 and A to plane 3, skipping the
    // filler U and V planes.
    count = format.IsRGB() ? (format.HasAlpha() ? 4 : 3) : (format.HasAlpha() ? 2 : 1);
    // A packed layout's one plane holds them all.
    for (int c = 0; c < count; ++c) {
        for (int p = 0; p < format.PlaneCount(); ++p) {
            if (format.Plane(p).role == roles[c]) plane[c] = p;
        }
    }
}

void SplitPnmRows(const std::uint8_t* in, std::size_t width, std::size_t height,
                  const PnmChannels& channels, int sampleBytes, const FrameIn& to) {
    const auto bytes = static_cast<std::size_t>(sampleBytes);
    // step is the stream's bytes per pixel. For 16-bit RGBA, step is 8 and channel 2 starts at
    // byte 4 of each pixel.
    const std::size_t step = bytes * static_cast<std::size_t>(channels.count);
    for (std::size_t r = 0; r < height; ++r) {
        for (int c = 0; c < channels.count; ++c) {
            const PlaneMemory<std::uint8_t>& plane = to.planes[channels.plane[c]];
            std::uint8_t* out = plane.data + static_cast<std::ptrdiff_t>(r) * plane.pitch;
            const std::uint8_t* sample = in + static_cast<std::size_t>(c) * bytes;
            for (std::size_t x = 0; x < width; ++x, sample += step) {
                // Big-endian in the stream, the host's order in the plane.
                if (bytes == 2) {
                    out[2 * x] = sample[1];
                    out[2 * x + 1] = sample[0];
                } else {
                    out[x] = sample[0];
                }
            }
        }
        in += width * step;
    }
}

void JoinPnmRows(const FrameOut& from, const PnmChannels& channels, int sampleBytes,
                 std::size_t width, std::size_t height, std::uint8_t* out) {
    const auto bytes = static_cast<std::size_t>(sampleBytes);
    // Each pixel's channels sit side by side in out, so every channel's samples land step bytes
    // apart, starting at the channel's own offset.
    const std::size_t step = bytes * static_cast<std::size_t>(channels.count);
    for (std::size_t r = 0; r < height; ++r) {
        for (int c = 0; c < channels.count; ++c) {
            const PlaneMemory<const std::uint8_t>& plane = from.planes[channels.plane[c]];
            const std::uint8_t* in = plane.data + static_cast<std::ptrdiff_t>(r) * plane.pitch;
            std::uint8_t* sample = out + static_cast<std::size_t>(c) * bytes;
            for (std::size_t x = 0; x < width; ++x, sample += step) {
                if (bytes == 2) {
                    // The host's low byte goes second, making each stream sample big-endian.
                    sample[0] = in[2 * x + 1];
                    sample[1] = in[2 * x];
                } else {
                    sample[0] = in[x];
                }
            }
        }
        out += width * step;
    }
}

void SwapSampleBytes(std::uint8_t* rows, std::ptrdiff_t pitch, std::size_t bytes,
                     std::size_t height) {
    for (std::size_t r = 0; r < height; ++r) {
        std::uint8_t* row = rows + static_cast<std::ptrdiff_t>(r) * pitch;
        // A trailing odd byte in a row is left alone.
        for (std::size_t i = 0; i + 1 < bytes; i += 2) std::swap(row[i], row[i + 1]);
    }
}

bool FindAboveMaxval(const PlaneRows<const std::uint8_t>& rows, int channels, int sampleBytes,
                     std::uint32_t maxval, std::size_t& row, std::size_t& column) {
    const auto bytes = static_cast<std::size_t>(sampleBytes);
    for (std::size_t r = 0; r < rows.rows; ++r) {
        const std::uint8_t* in = rows.Row(r);
        for (std::size_t i = 0; i < rows.rowBytes; i += bytes) {
            if (Sample(in + i, sampleBytes) > maxval) {
                row = r;
                // i counts bytes, so dividing by the sample size and then by the channel count
                // gives the pixel: byte 14 of a 16-bit RGB row is sample 7, which is column 2.
                column = i / bytes / static_cast<std::size_t>(channels);
                return true;
            }
        }
    }
    return false;
}

}  // namespace cli
}  // namespace harnox
