/*
 * Builds repeatable test clips in memory and turns them into the byte streams the command reads,
 * along with the frames filtering should produce. MakeClip fills each frame's planes from a seeded
 * generator. EncodeFrame and Encode convert the in-memory layout, whose host pixel type PixelType
 * gives, into Y4M or PNM/PAM bytes. Filter runs ProcessFrame over a copy of the clip, giving tests
 * a result to compare the command's output against.
 */
#include "clip_model.h"

#include <cstring>
#include <random>

#include "core/pixel_type.h"

namespace harnox {
namespace test {
namespace {

// Bytes per pixel of the main plane: Y4m420 keeps only luma there, with chroma in u and v; Y4m422
// packs two pixels in four bytes; RGB kinds hold three or four channels.
int BytesPerPixel(StreamKind kind) {
    switch (kind) {
        case StreamKind::Y4m420:
            return 1;
        case StreamKind::Y4m422:
            return 2;
        case StreamKind::Ppm:
        case StreamKind::PamRgb:
            return 3;
        case StreamKind::PamRgba:
            return 4;
    }
    return 0;
}

std::int32_t PixelType(StreamKind kind) {
    switch (kind) {
        case StreamKind::Y4m420:
            return pixel::kYV12;
        case StreamKind::Y4m422:
            return pixel::kYUY2;
        case StreamKind::Ppm:
        case StreamKind::PamRgb:
            return pixel::kBGR24;
        case StreamKind::PamRgba:
            return pixel::kBGR32;
    }
    return 0;
}


std::string Bytes(const std::vector<std::uint8_t>& data) {
    return std::string(data.begin(), data.end());
}

// Written before every frame, since Encode gives these kinds no stream header.
std::string PnmHeader(const Clip& clip) {
    const std::string w = std::to_string(clip.width), h = std::to_string(clip.height);
    if (clip.kind == StreamKind::Ppm) return "P6\n" + w + " " + h + "\n255\n";
    const bool alpha = clip.kind == StreamKind::PamRgba;
    return "P7\nWIDTH " + w + "\nHEIGHT " + h + "\nDEPTH " + (alpha ? "4" : "3") +
           "\nMAXVAL 255\nTUPLTYPE " + (alpha ? "RGB_ALPHA" : "RGB") + "\nENDHDR\n";
}

}  // namespace

const char* KindName(StreamKind kind) {
    switch (kind) {
        case StreamKind::Y4m420:
            return "Y4m420";
        case StreamKind::Y4m422:
            return "Y4m422";
        case StreamKind::Ppm:
            return "Ppm";
        case StreamKind::PamRgb:
            return "PamRgb";
        case StreamKind::PamRgba:
            return "PamRgba";
    }
    return "?";
}

// A given seed and size give the same bytes on every call, because samples are drawn in a fixed
// order: each frame's main plane row by row, then u, then v.
Clip MakeClip(StreamKind kind, int width, int height, int frameCount, std::uint32_t seed) {
    std::mt19937 random(seed);
    auto sample = [&](int x, int y, int f) {
        // A gradient plus noise of 0 to 4, cast to a byte so large sums wrap; at x=2, y=1, f=0 it
        // is 8/4 = 2 plus noise, so 2 to 6.
        return static_cast<std::uint8_t>((x * 3 + y * 2 + f * 7) / 4 + random() % 5);
    };
    auto plane = [&](int w, int h, int f) {
        std::vector<std::uint8_t> data(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) data[static_cast<std::size_t>(y) * w + x] = sample(x, y, f);
        return data;
    };
    Clip clip{kind, width, height, {}};
    for (int f = 0; f < frameCount; ++f) {
        MemoryFrame frame;
        frame.main = plane(width * BytesPerPixel(kind), height, f);
        if (kind == StreamKind::Y4m420) {
            // Chroma is half size in each direction, with odd sizes truncated; v uses f+50, which
            // moves its gradient away from u's.
            frame.u = plane(width / 2, height / 2, f);
            frame.v = plane(width / 2, height / 2, f + 50);
        }
        clip.frames.push_back(std::move(frame));
    }
    return clip;
}

// Called only for Y4M kinds; any kind but Y4m420 gets the 4:2:2 tags.
std::string Y4mHeader(const Clip& clip) {
    return "YUV4MPEG2 W" + std::to_string(clip.width) + " H" + std::to_string(clip.height) +
           " F30000:1001 " + clip.interlacing + " A1:1 " +
           (clip.kind == StreamKind::Y4m420 ? "C420jpeg XYSCSS=420JPEG" : "C422 XYSCSS=422") + "\n";
}

std::string EncodeFrame(const Clip& clip, std::size_t k) {
    const MemoryFrame& frame = clip.frames[k];
    const int w = clip.width, h = clip.height;
    switch (clip.kind) {
        case StreamKind::Y4m420:
            // The FRAME line, then the three planes in order: 6 + 80*72*3/2 = 8646 bytes for an
            // 80x72 frame.
            return "FRAME\n" + Bytes(frame.main) + Bytes(frame.u) + Bytes(frame.v);
        case StreamKind::Y4m422: {
            std::string y, u, v;
            // The main plane holds Y0 U Y1 V for each pair of pixels; splitting it into planar Y,
            // U and V gives 5760, 2880 and 2880 bytes for an 80x72 frame.
            for (std::size_t i = 0; i < frame.main.size(); i += 4) {
                y += static_cast<char>(frame.main[i]);
                u += static_cast<char>(frame.main[i + 1]);
                y += static_cast<char>(frame.main[i + 2]);
                v += static_cast<char>(frame.main[i + 3]);
            }
            return "FRAME\n" + y + u + v;
        }
        default: {
            const int channels = BytesPerPixel(clip.kind);
            std::string data = PnmHeader(clip);
            for (int y = 0; y < h; ++y) {
                // Rows are kept bottom-up in memory, so row h-1 is written first.
                const std::uint8_t* row =
                    frame.main.data() + static_cast<std::size_t>(h - 1 - y) * w * channels;
                for (int x = 0; x < w; ++x) {
                    const std::uint8_t* p = row + x * channels;
                    // Memory holds B, G, R and possibly A; the file takes R, G, B and then A.
                    data += static_cast<char>(p[2]);
                    data += static_cast<char>(p[1]);
                    data += static_cast<char>(p[0]);
                    if (channels == 4) data += static_cast<char>(p[3]);
                }
            }
            return data;
        }
    }
}

std::string Encode(const Clip& clip) {
    std::string data;
    if (clip.kind == StreamKind::Y4m420 || clip.kind == StreamKind::Y4m422) data = Y4mHeader(clip);
    for (std::size_t k = 0; k < clip.frames.size(); ++k) data += EncodeFrame(clip, k);
    return data;
}

Clip Filter(const Clip& clip, const Settings& settings) {
    // Starting from a copy gives each output frame planes of the right size to write into.
    Clip result = clip;
    // One scratch buffer, sized by ScratchBytes for this kind and size, serves every frame.
    std::vector<std::uint8_t> scratch(
        ScratchBytes(settings, PixelType(clip.kind), clip.width, clip.height));
    const std::int32_t pitch = clip.width * BytesPerPixel(clip.kind);
    // For kinds other than Y4m420 the chroma pitch and height are 0 and u and v are empty, so only
    // the main plane is described.
    const std::int32_t chromaPitch = clip.kind == StreamKind::Y4m420 ? clip.width / 2 : 0;
    for (std::size_t k = 0; k < clip.frames.size(); ++k) {
        const MemoryFrame& in = clip.frames[k];
        MemoryFrame& out = result.frames[k];
        SourceView src{in.main.data(), pitch,       clip.height, in.u.data(),
                       in.v.data(),    chromaPitch, chromaPitch, chromaPitch ? clip.height / 2 : 0};
        DestinationView dst{
            out.main.data(), pitch,       clip.height, out.u.data(),
            out.v.data(),    chromaPitch, chromaPitch, chromaPitch ? clip.height / 2 : 0};
        ProcessFrame(settings, clip.width, PixelType(clip.kind), scratch.data(), src, dst,
                     RowBlockCopy(), &FilterLinesReference);
    }
    return result;
}

}  // namespace test
}  // namespace harnox
