/*
 * Copies one component's samples between an FFmpeg lane and a host lane, each given as a base
 * pointer, a row pitch and a byte step between samples. FFmpeg samples may be big-endian and
 * shifted within their word, while the host side is always read and written little-endian and
 * unshifted. Reading therefore shifts right, and writing shifts left. Dense, unshifted,
 * little-endian pairs of sides go row by row through memcpy instead. FillLane writes one constant
 * into every sample of a lane, in little-endian order.
 */
#include "cli/media/sample_lanes.h"

#include <cstring>

namespace harnox {
namespace media {
namespace {

using Byte = std::uint8_t;

// bytes is 1 or 2, and a 1-byte sample ignores the byte order.
std::uint16_t Load(const Byte* p, int bytes, bool bigEndian) {
    if (bytes == 1) return p[0];
    return bigEndian ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                     : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}

void Store(Byte* p, int bytes, bool bigEndian, std::uint16_t value) {
    if (bytes == 1) {
        p[0] = static_cast<Byte>(value);
    } else if (bigEndian) {
        p[0] = static_cast<Byte>(value >> 8);
        p[1] = static_cast<Byte>(value);
    } else {
        p[0] = static_cast<Byte>(value);
        p[1] = static_cast<Byte>(value >> 8);
    }
}

// Both sides dense, unshifted and little-endian: whole rows at once.
bool SameBytes(const LaneSide& a, SampleFormat format, const LaneSide& b) {
    // Big-endian 1-byte samples still qualify, since a single byte has no order.
    return a.step == format.bytes && b.step == format.bytes && format.shift == 0 &&
           !(format.bigEndian && format.bytes == 2);
}

void CopyRows(const LaneSide& from, const LaneSide& to, std::size_t bytes, std::size_t height) {
    for (std::size_t y = 0; y < height; ++y) {
        const auto r = static_cast<std::ptrdiff_t>(y);
        std::memcpy(to.data + r * to.pitch, from.data + r * from.pitch, bytes);
    }
}

// Each sample read in one byte order, changed by move, written in the other;
// whole rows at once when nothing changes.
template <typename Move>
void MoveSamples(const LaneSide& from, bool fromBigEndian, SampleFormat format, const LaneSide& to,
                 bool toBigEndian, std::size_t width, std::size_t height, Move move) {
    // For example, a 10-bit sample shifted by 6 reads as 0xFFC0 and reaches the host as 0x03FF
    // (1023). Writing it back shifts it left to 0xFFC0 again.
    if (SameBytes(from, format, to)) return CopyRows(from, to, width * std::size_t(format.bytes), height);
    for (std::size_t y = 0; y < height; ++y) {
        const auto r = static_cast<std::ptrdiff_t>(y);
        const Byte* in = from.data + r * from.pitch;
        Byte* out = to.data + r * to.pitch;
        for (std::size_t x = 0; x < width; ++x) {
            const auto c = static_cast<std::ptrdiff_t>(x);
            const std::uint16_t v = Load(in + c * from.step, format.bytes, fromBigEndian);
            Store(out + c * to.step, format.bytes, toBigEndian, move(v));
        }
    }
}

}  // namespace

void LaneToHost(const LaneSide& from, SampleFormat format, const LaneSide& to, std::size_t width,
                std::size_t height) {
    // The host side is always little-endian, and FFmpeg's side uses the format's order.
    MoveSamples(from, format.bigEndian, format, to, false, width, height,
                [&](std::uint16_t v) { return static_cast<std::uint16_t>(v >> format.shift); });
}

void LaneFromHost(const LaneSide& from, SampleFormat format, const LaneSide& to,
                  std::size_t width, std::size_t height) {
    // For formats Derive accepts, shift plus depth fits the word, so this shift drops no bits.
    MoveSamples(from, false, format, to, format.bigEndian, width, height,
                [&](std::uint16_t v) { return static_cast<std::uint16_t>(v << format.shift); });
}

void FillLane(const LaneSide& to, int bytes, std::uint16_t value, std::size_t width,
              std::size_t height) {
    for (std::size_t y = 0; y < height; ++y) {
        Byte* out = to.data + static_cast<std::ptrdiff_t>(y) * to.pitch;
        // Samples are addressed by pitch and step, so only the samples themselves are written and
        // bytes between them stay untouched.
        for (std::size_t x = 0; x < width; ++x) Store(out + static_cast<std::ptrdiff_t>(x) * to.step, bytes, false, value);
    }
}

}  // namespace media
}  // namespace harnox
