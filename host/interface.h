// The frame server's plugin interface, version 2: the types a plugin module
// and its host share. Everything here is inline so that the module needs no
// symbol of the host; the header is a target of its own (harnox_interface)
// that the module links alone. The host runtime (host/runtime.h, target
// harnox_host) supplies the concrete script environment, frames and loader.
//
// Reference counting: clips and frames are shared through PClip and
// PVideoFrame, whose counts change only by atomic increments and decrements.
// A clip is deleted through its virtual destructor when its last reference
// goes. Frames and their buffers belong to the environment that made them and
// are recycled by it; no holder of a PVideoFrame ever deletes a frame.
//
// Rows of the packed RGB frames (RGB24, RGB32, BGR48, BGR64) lie bottom-up in
// memory, as the frame server keeps them: row 0 in memory is the bottom row
// of the picture. Planar frames, planar RGB among them, lie top row first.
//
// Besides the four pixel types of version 2 the header knows the ones that
// later versions of the interface added (planar YUV of every subsampling,
// luma only, YUV with alpha, planar RGB and RGBA, packed 16-bit RGB, each at
// 8 to 16 bits), in their numeric encoding, so that a later host's clips are
// understood; a host that offers only the version-2 types never shows them.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The runtime's read-only view of the reference counts (host/refcounts.h).
// The counts stay private, as the interface keeps them, so that only PClip
// and PVideoFrame ever change them and a module cannot come to rely on them;
// but the runtime must read them, since its frame pool takes a frame back
// when its count falls to zero, and its tests check who holds what. One
// friend declared by the runtime gives that read and nothing else, with no
// accessor added to the types a module sees.
namespace harnox {
namespace host {
struct Refcounts;
}
}  // namespace harnox

typedef unsigned char BYTE;

enum { AVISYNTH_INTERFACE_VERSION = 2 };

// Plane ids. Planar RGB keeps green in the main plane, blue where U is and red
// where V is; the alpha plane has the main plane's size.
enum {
    PLANAR_Y = 1 << 0,
    PLANAR_U = 1 << 1,
    PLANAR_V = 1 << 2,
    PLANAR_A = 1 << 4,
    PLANAR_R = 1 << 5,
    PLANAR_G = 1 << 6,
    PLANAR_B = 1 << 7
};

// Sample formats of the audio track.
enum {
    SAMPLE_INT8 = 1 << 0,
    SAMPLE_INT16 = 1 << 1,
    SAMPLE_INT24 = 1 << 2,
    SAMPLE_INT32 = 1 << 3,
    SAMPLE_FLOAT = 1 << 4
};

struct VideoInfo {
    int width = 0;
    int height = 0;
    unsigned fps_numerator = 0;
    unsigned fps_denominator = 1;
    int num_frames = 0;
    int pixel_type = 0;

    int audio_samples_per_second = 0;
    int sample_type = 0;
    std::int64_t num_audio_samples = 0;
    int nchannels = 0;

    int image_type = 0;

    enum : int {
        CS_YUVA = 1 << 27,
        CS_BGR = 1 << 28,
        CS_YUV = 1 << 29,
        CS_INTERLEAVED = 1 << 30,
        CS_PLANAR = static_cast<int>(1u << 31),

        // Chroma subsampling of planar YUV, as a shift of the plane's size:
        // the code 3 means none, 0 halves, 1 quarters.
        CS_Shift_Sub_Width = 0,
        CS_Shift_Sub_Height = 8,
        CS_Sub_Width_Mask = 7 << CS_Shift_Sub_Width,
        CS_Sub_Width_1 = 3 << CS_Shift_Sub_Width,
        CS_Sub_Width_2 = 0 << CS_Shift_Sub_Width,
        CS_Sub_Width_4 = 1 << CS_Shift_Sub_Width,
        CS_Sub_Height_Mask = 7 << CS_Shift_Sub_Height,
        CS_Sub_Height_1 = 3 << CS_Shift_Sub_Height,
        CS_Sub_Height_2 = 0 << CS_Shift_Sub_Height,
        CS_Sub_Height_4 = 1 << CS_Shift_Sub_Height,

        // Which chroma plane comes first in memory.
        CS_VPlaneFirst = 1 << 3,
        CS_UPlaneFirst = 1 << 4,

        // Bits per sample, by code: 0 is 8, 5 is 10, 6 is 12, 7 is 14, 1 is 16
        // and 2 is 32 (float, which this host never offers).
        CS_Shift_Sample_Bits = 16,
        CS_Sample_Bits_Mask = 7 << CS_Shift_Sample_Bits,
        CS_Sample_Bits_8 = 0 << CS_Shift_Sample_Bits,
        CS_Sample_Bits_10 = 5 << CS_Shift_Sample_Bits,
        CS_Sample_Bits_12 = 6 << CS_Shift_Sample_Bits,
        CS_Sample_Bits_14 = 7 << CS_Shift_Sample_Bits,
        CS_Sample_Bits_16 = 1 << CS_Shift_Sample_Bits,
        CS_Sample_Bits_32 = 2 << CS_Shift_Sample_Bits,

        // This host's own extension, in a bit the later interface leaves
        // unused: the samples have one bit fewer than the sample-bits code
        // says (9, 11, 13 or 15 bits, held as 16-bit samples like the next
        // even depth). A module that does not know the bit sees that even
        // depth, whose samples the odd one's values all are.
        CS_Sample_Bits_One_Fewer = 1 << 20,

        // The bits that tell planar types apart, and the ones they share
        // with the plane order left out.
        CS_PLANAR_MASK = CS_PLANAR | CS_INTERLEAVED | CS_YUV | CS_BGR | CS_YUVA |
                         CS_Sample_Bits_Mask | CS_Sub_Height_Mask | CS_Sub_Width_Mask,
        CS_PLANAR_FILTER = ~(CS_VPlaneFirst | CS_UPlaneFirst),

        CS_RGB_TYPE = 1 << 0,
        CS_RGBA_TYPE = 1 << 1,

        CS_GENERIC_YUV420 = CS_PLANAR | CS_YUV | CS_VPlaneFirst | CS_Sub_Height_2 | CS_Sub_Width_2,
        CS_GENERIC_YUV422 = CS_PLANAR | CS_YUV | CS_VPlaneFirst | CS_Sub_Height_1 | CS_Sub_Width_2,
        CS_GENERIC_YUV444 = CS_PLANAR | CS_YUV | CS_VPlaneFirst | CS_Sub_Height_1 | CS_Sub_Width_1,
        CS_GENERIC_YUV411 = CS_PLANAR | CS_YUV | CS_VPlaneFirst | CS_Sub_Height_1 | CS_Sub_Width_4,
        CS_GENERIC_YUV440 = CS_PLANAR | CS_YUV | CS_VPlaneFirst | CS_Sub_Height_2 | CS_Sub_Width_1,
        CS_GENERIC_Y = CS_PLANAR | CS_INTERLEAVED | CS_YUV,
        CS_GENERIC_RGBP = CS_PLANAR | CS_BGR | CS_RGB_TYPE,
        CS_GENERIC_RGBAP = CS_PLANAR | CS_BGR | CS_RGBA_TYPE,
        CS_GENERIC_YUVA420 = CS_PLANAR | CS_YUVA | CS_VPlaneFirst | CS_Sub_Height_2 | CS_Sub_Width_2,
        CS_GENERIC_YUVA422 = CS_PLANAR | CS_YUVA | CS_VPlaneFirst | CS_Sub_Height_1 | CS_Sub_Width_2,
        CS_GENERIC_YUVA444 = CS_PLANAR | CS_YUVA | CS_VPlaneFirst | CS_Sub_Height_1 | CS_Sub_Width_1,

        CS_UNKNOWN = 0,
        CS_BGR24 = CS_RGB_TYPE | CS_BGR | CS_INTERLEAVED,
        CS_BGR32 = CS_RGBA_TYPE | CS_BGR | CS_INTERLEAVED,
        CS_YUY2 = 1 << 2 | CS_YUV | CS_INTERLEAVED,
        CS_YV12 = CS_GENERIC_YUV420 | CS_Sample_Bits_8,
        CS_I420 = CS_PLANAR | CS_YUV | CS_Sample_Bits_8 | CS_UPlaneFirst | CS_Sub_Height_2 |
                  CS_Sub_Width_2,
        CS_IYUV = CS_I420,
        CS_YV24 = CS_GENERIC_YUV444 | CS_Sample_Bits_8,
        CS_YV16 = CS_GENERIC_YUV422 | CS_Sample_Bits_8,
        CS_YV411 = CS_GENERIC_YUV411 | CS_Sample_Bits_8,
        CS_Y8 = CS_GENERIC_Y | CS_Sample_Bits_8,

        CS_YUV444P10 = CS_GENERIC_YUV444 | CS_Sample_Bits_10,
        CS_YUV422P10 = CS_GENERIC_YUV422 | CS_Sample_Bits_10,
        CS_YUV420P10 = CS_GENERIC_YUV420 | CS_Sample_Bits_10,
        CS_Y10 = CS_GENERIC_Y | CS_Sample_Bits_10,
        CS_YUV444P12 = CS_GENERIC_YUV444 | CS_Sample_Bits_12,
        CS_YUV422P12 = CS_GENERIC_YUV422 | CS_Sample_Bits_12,
        CS_YUV420P12 = CS_GENERIC_YUV420 | CS_Sample_Bits_12,
        CS_Y12 = CS_GENERIC_Y | CS_Sample_Bits_12,
        CS_YUV444P14 = CS_GENERIC_YUV444 | CS_Sample_Bits_14,
        CS_YUV422P14 = CS_GENERIC_YUV422 | CS_Sample_Bits_14,
        CS_YUV420P14 = CS_GENERIC_YUV420 | CS_Sample_Bits_14,
        CS_Y14 = CS_GENERIC_Y | CS_Sample_Bits_14,
        CS_YUV444P16 = CS_GENERIC_YUV444 | CS_Sample_Bits_16,
        CS_YUV422P16 = CS_GENERIC_YUV422 | CS_Sample_Bits_16,
        CS_YUV420P16 = CS_GENERIC_YUV420 | CS_Sample_Bits_16,
        CS_Y16 = CS_GENERIC_Y | CS_Sample_Bits_16,

        CS_YUVA444 = CS_GENERIC_YUVA444 | CS_Sample_Bits_8,
        CS_YUVA422 = CS_GENERIC_YUVA422 | CS_Sample_Bits_8,
        CS_YUVA420 = CS_GENERIC_YUVA420 | CS_Sample_Bits_8,
        CS_YUVA444P10 = CS_GENERIC_YUVA444 | CS_Sample_Bits_10,
        CS_YUVA422P10 = CS_GENERIC_YUVA422 | CS_Sample_Bits_10,
        CS_YUVA420P10 = CS_GENERIC_YUVA420 | CS_Sample_Bits_10,
        CS_YUVA444P12 = CS_GENERIC_YUVA444 | CS_Sample_Bits_12,
        CS_YUVA422P12 = CS_GENERIC_YUVA422 | CS_Sample_Bits_12,
        CS_YUVA420P12 = CS_GENERIC_YUVA420 | CS_Sample_Bits_12,
        CS_YUVA444P14 = CS_GENERIC_YUVA444 | CS_Sample_Bits_14,
        CS_YUVA422P14 = CS_GENERIC_YUVA422 | CS_Sample_Bits_14,
        CS_YUVA420P14 = CS_GENERIC_YUVA420 | CS_Sample_Bits_14,
        CS_YUVA444P16 = CS_GENERIC_YUVA444 | CS_Sample_Bits_16,
        CS_YUVA422P16 = CS_GENERIC_YUVA422 | CS_Sample_Bits_16,
        CS_YUVA420P16 = CS_GENERIC_YUVA420 | CS_Sample_Bits_16,

        CS_BGR48 = CS_RGB_TYPE | CS_BGR | CS_INTERLEAVED | CS_Sample_Bits_16,
        CS_BGR64 = CS_RGBA_TYPE | CS_BGR | CS_INTERLEAVED | CS_Sample_Bits_16,

        CS_RGBP = CS_GENERIC_RGBP | CS_Sample_Bits_8,
        CS_RGBP10 = CS_GENERIC_RGBP | CS_Sample_Bits_10,
        CS_RGBP12 = CS_GENERIC_RGBP | CS_Sample_Bits_12,
        CS_RGBP14 = CS_GENERIC_RGBP | CS_Sample_Bits_14,
        CS_RGBP16 = CS_GENERIC_RGBP | CS_Sample_Bits_16,
        CS_RGBAP = CS_GENERIC_RGBAP | CS_Sample_Bits_8,
        CS_RGBAP10 = CS_GENERIC_RGBAP | CS_Sample_Bits_10,
        CS_RGBAP12 = CS_GENERIC_RGBAP | CS_Sample_Bits_12,
        CS_RGBAP14 = CS_GENERIC_RGBAP | CS_Sample_Bits_14,
        CS_RGBAP16 = CS_GENERIC_RGBAP | CS_Sample_Bits_16
    };

    enum : int { IT_BFF = 1 << 0, IT_TFF = 1 << 1, IT_FIELDBASED = 1 << 2 };

    bool HasVideo() const { return width != 0; }
    bool HasAudio() const { return audio_samples_per_second != 0; }
    bool IsRGB() const { return (pixel_type & CS_BGR) != 0; }
    bool IsRGB24() const { return IsPacked(CS_BGR24, CS_Sample_Bits_8); }
    bool IsRGB32() const { return IsPacked(CS_BGR32, CS_Sample_Bits_8); }
    bool IsRGB48() const { return IsPacked(CS_BGR24, CS_Sample_Bits_16); }
    bool IsRGB64() const { return IsPacked(CS_BGR32, CS_Sample_Bits_16); }
    bool IsYUV() const { return (pixel_type & CS_YUV) != 0; }
    bool IsYUVA() const { return (pixel_type & CS_YUVA) != 0; }
    bool IsYUY2() const { return (pixel_type & CS_YUY2) == CS_YUY2; }
    // Both planar 8-bit 4:2:0 plane orders answer true.
    bool IsYV12() const { return IsPlanarLike(CS_YV12); }
    bool IsYV16() const { return IsPlanarLike(CS_YV16); }
    bool IsYV24() const { return IsPlanarLike(CS_YV24); }
    bool IsYV411() const { return IsPlanarLike(CS_YV411); }
    bool IsY8() const { return IsPlanarLike(CS_Y8); }
    // Luma only, at any depth.
    bool IsY() const {
        return (pixel_type & ~(CS_Sample_Bits_Mask | CS_Sample_Bits_One_Fewer)) == CS_GENERIC_Y;
    }
    // Planar YUV or YUVA by its subsampling, at any depth.
    bool Is420() const { return HasSubsampling(CS_Sub_Width_2, CS_Sub_Height_2); }
    bool Is422() const { return HasSubsampling(CS_Sub_Width_2, CS_Sub_Height_1); }
    bool Is444() const { return HasSubsampling(CS_Sub_Width_1, CS_Sub_Height_1); }
    bool Is411() const { return HasSubsampling(CS_Sub_Width_4, CS_Sub_Height_1); }
    bool Is440() const { return HasSubsampling(CS_Sub_Width_1, CS_Sub_Height_2); }
    bool IsPlanarRGB() const { return IsPlanarOf(CS_GENERIC_RGBP); }
    bool IsPlanarRGBA() const { return IsPlanarOf(CS_GENERIC_RGBAP); }
    bool IsPlanar() const { return (pixel_type & CS_PLANAR) != 0; }
    // Planar types match whole (plane order included, as version 2 tells
    // YV12 from I420); packed ones by their bits.
    bool IsColorSpace(int c_space) const {
        constexpr int kPlanarBits = CS_PLANAR_MASK | CS_VPlaneFirst | CS_UPlaneFirst;
        return IsPlanar() ? (pixel_type & kPlanarBits) == c_space
                          : (pixel_type & c_space) == c_space;
    }
    bool Is(int property) const { return (pixel_type & property) == property; }
    bool IsFieldBased() const { return (image_type & IT_FIELDBASED) != 0; }
    bool IsTFF() const { return (image_type & IT_TFF) != 0; }
    bool IsBFF() const { return (image_type & IT_BFF) != 0; }

    // Bits of one sample: 8 to 16 (32 for float); 0 for a code no type uses.
    int BitsPerComponent() const {
        if (pixel_type == CS_YUY2) return 8;
        int bits = 0;
        switch (pixel_type & CS_Sample_Bits_Mask) {
            case CS_Sample_Bits_8: bits = 8; break;
            case CS_Sample_Bits_10: bits = 10; break;
            case CS_Sample_Bits_12: bits = 12; break;
            case CS_Sample_Bits_14: bits = 14; break;
            case CS_Sample_Bits_16: bits = 16; break;
            case CS_Sample_Bits_32: return (pixel_type & CS_Sample_Bits_One_Fewer) ? 0 : 32;
            default: return 0;
        }
        if (pixel_type & CS_Sample_Bits_One_Fewer) return bits > 8 ? bits - 1 : 0;
        return bits;
    }
    // Bytes of one sample in memory: 1, 2 or 4.
    int ComponentSize() const {
        const int bits = BitsPerComponent();
        return bits == 0 ? 0 : bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
    }
    // Samples per pixel: the planes of a planar type, the channels of a
    // packed one (YUY2 counts as three).
    int NumComponents() const {
        if (IsY()) return 1;
        if (IsYUVA() || IsPlanarRGBA() || (IsRGB() && !IsPlanar() && Is(CS_RGBA_TYPE))) return 4;
        return 3;
    }
    // log2 of how much smaller than the main plane a plane is across and
    // down: only the chroma planes of subsampled YUV are.
    int GetPlaneWidthSubsampling(int plane) const {
        if (!IsChromaOfPlanarYUV(plane)) return 0;
        return SubsamplingShift((pixel_type >> CS_Shift_Sub_Width) & 7);
    }
    int GetPlaneHeightSubsampling(int plane) const {
        if (!IsChromaOfPlanarYUV(plane)) return 0;
        return SubsamplingShift((pixel_type >> CS_Shift_Sub_Height) & 7);
    }

    // Looked up by the exact pixel type for the version-2 types; for the
    // later ones, the bits of all of a pixel's samples taken together.
    int BitsPerPixel() const {
        switch (pixel_type) {
            case CS_BGR24: return 24;
            case CS_BGR32: return 32;
            case CS_YUY2: return 16;
            case CS_YV12:
            case CS_I420: return 12;
            default: break;
        }
        const int bits = ComponentSize() * 8;
        if (bits == 0 || !IsKnownLayout()) return 0;
        if (!IsPlanar() || IsY() || IsPlanarRGB() || IsPlanarRGBA() || Is444())
            return bits * NumComponents();
        const int chroma = 2 * bits >> (GetPlaneWidthSubsampling(PLANAR_U) +
                                        GetPlaneHeightSubsampling(PLANAR_U));
        return bits * (IsYUVA() ? 2 : 1) + chroma;
    }
    // Bytes of one row of the packed pixels, or of the main plane.
    int BytesFromPixels(int pixels) const {
        return IsPlanar() ? pixels * ComponentSize() : pixels * (BitsPerPixel() / 8);
    }
    // Bytes of one row of a plane (the main plane or the packed pixels by
    // default); 0 for a plane the type does not have.
    int RowSize(int plane = 0) const {
        if (!HasPlane(plane)) return 0;
        if (!IsPlanar()) return BytesFromPixels(width);
        return (width >> GetPlaneWidthSubsampling(plane)) * ComponentSize();
    }
    // Rows of a plane; 0 for a plane the type does not have.
    int PlaneHeight(int plane = 0) const {
        if (!HasPlane(plane)) return 0;
        return height >> GetPlaneHeightSubsampling(plane);
    }

    int BytesPerChannelSample() const {
        switch (sample_type) {
            case SAMPLE_INT8: return 1;
            case SAMPLE_INT16: return 2;
            case SAMPLE_INT24: return 3;
            case SAMPLE_INT32:
            case SAMPLE_FLOAT: return 4;
            default: return 0;
        }
    }
    int BytesPerAudioSample() const { return nchannels * BytesPerChannelSample(); }

private:
    bool IsPacked(int type, int sampleBits) const {
        return !IsPlanar() && (pixel_type & type) == type &&
               (pixel_type & CS_Sample_Bits_Mask) == sampleBits;
    }
    // The planar type c_space in either plane order.
    bool IsPlanarLike(int c_space) const {
        return IsPlanar() && (pixel_type & CS_PLANAR_MASK) == (c_space & CS_PLANAR_FILTER);
    }
    // A planar type of the generic family, at any depth.
    bool IsPlanarOf(int generic) const {
        return IsPlanar() &&
               (pixel_type & CS_PLANAR_MASK & ~CS_Sample_Bits_Mask) == (generic & CS_PLANAR_FILTER);
    }
    bool IsPlanarYUVOrYUVA() const {
        return IsPlanar() && !IsY() && (pixel_type & (CS_YUV | CS_YUVA)) != 0 &&
               (pixel_type & (CS_BGR | CS_INTERLEAVED)) == 0;
    }
    bool HasSubsampling(int subWidth, int subHeight) const {
        return IsPlanarYUVOrYUVA() && (pixel_type & CS_Sub_Width_Mask) == subWidth &&
               (pixel_type & CS_Sub_Height_Mask) == subHeight;
    }
    bool IsChromaOfPlanarYUV(int plane) const {
        return (plane == PLANAR_U || plane == PLANAR_V) && IsPlanarYUVOrYUVA();
    }
    static int SubsamplingShift(int code) {
        switch (code) {
            case 0: return 1;
            case 1: return 2;
            default: return 0;
        }
    }
    bool IsKnownLayout() const {
        if (!IsPlanar()) return IsRGB() || IsYUY2();
        return IsY() || IsPlanarRGB() || IsPlanarRGBA() || Is420() || Is422() || Is444() ||
               Is411() || Is440();
    }
    bool HasPlane(int plane) const {
        switch (plane) {
            case 0: return true;
            case PLANAR_Y:
            case PLANAR_U:
            case PLANAR_V: return !IsRGB() && (IsPlanar() ? !IsY() || plane == PLANAR_Y : plane == PLANAR_Y);
            case PLANAR_A: return IsYUVA() || IsPlanarRGBA();
            case PLANAR_R:
            case PLANAR_G:
            case PLANAR_B: return IsPlanarRGB() || IsPlanarRGBA();
            default: return false;
        }
    }
};

// The pixel types by their usual names outside VideoInfo as well.
constexpr int CS_BGR = VideoInfo::CS_BGR;
constexpr int CS_YUV = VideoInfo::CS_YUV;
constexpr int CS_INTERLEAVED = VideoInfo::CS_INTERLEAVED;
constexpr int CS_PLANAR = VideoInfo::CS_PLANAR;
constexpr int CS_BGR24 = VideoInfo::CS_BGR24;
constexpr int CS_BGR32 = VideoInfo::CS_BGR32;
constexpr int CS_YUY2 = VideoInfo::CS_YUY2;
constexpr int CS_YV12 = VideoInfo::CS_YV12;
constexpr int CS_I420 = VideoInfo::CS_I420;
constexpr int CS_YUVA = VideoInfo::CS_YUVA;
constexpr int CS_YV24 = VideoInfo::CS_YV24;
constexpr int CS_YV16 = VideoInfo::CS_YV16;
constexpr int CS_YV411 = VideoInfo::CS_YV411;
constexpr int CS_Y8 = VideoInfo::CS_Y8;
constexpr int CS_BGR48 = VideoInfo::CS_BGR48;
constexpr int CS_BGR64 = VideoInfo::CS_BGR64;
constexpr int CS_RGBP = VideoInfo::CS_RGBP;
constexpr int CS_RGBAP = VideoInfo::CS_RGBAP;

// The error that IScriptEnvironment::ThrowError raises. Copies share the
// message, so msg stays valid as long as any copy lives.
class __attribute__((visibility("default"))) AvisynthError : public std::exception {
public:
    explicit AvisynthError(std::string message)
        : text_(std::make_shared<const std::string>(std::move(message))), msg(text_->c_str()) {}
    const char* what() const noexcept override { return msg; }

private:
    std::shared_ptr<const std::string> text_;

public:
    const char* const msg;
};

// The memory of one frame. Made and recycled by the host only.
class VideoFrameBuffer {
public:
    VideoFrameBuffer(BYTE* data, int data_size) : data_(data), data_size_(data_size) {}
    VideoFrameBuffer(const VideoFrameBuffer&) = delete;
    VideoFrameBuffer& operator=(const VideoFrameBuffer&) = delete;

    const BYTE* GetReadPtr() const { return data_; }
    BYTE* GetWritePtr() {
        sequence_number_.fetch_add(1, std::memory_order_relaxed);
        return data_;
    }
    int GetDataSize() const { return data_size_; }
    int GetSequenceNumber() const { return sequence_number_.load(std::memory_order_relaxed); }
    int GetRefcount() const { return refcount_.load(std::memory_order_acquire); }

private:
    friend class VideoFrame;
    BYTE* const data_;
    const int data_size_;
    std::atomic<int> sequence_number_{0};
    std::atomic<int> refcount_{0};
};

class VideoFrame;

// A counted reference to a frame.
class PVideoFrame {
public:
    PVideoFrame() = default;
    PVideoFrame(VideoFrame* frame) { Init(frame); }
    PVideoFrame(const PVideoFrame& other) { Init(other.p_); }
    PVideoFrame& operator=(VideoFrame* frame) {
        Set(frame);
        return *this;
    }
    PVideoFrame& operator=(const PVideoFrame& other) {
        Set(other.p_);
        return *this;
    }
    ~PVideoFrame();

    VideoFrame* operator->() const { return p_; }
    VideoFrame& operator*() const { return *p_; }
    // Non-null while a frame is held, as the frame server's own test reads.
    operator void*() const { return p_; }
    bool operator!() const { return p_ == nullptr; }

private:
    void Init(VideoFrame* frame);
    void Set(VideoFrame* frame);
    VideoFrame* p_ = nullptr;
};

// One frame: a window onto a buffer. The main plane (packed pixels, Y, or G
// of planar RGB) starts at offset; the U and V planes (B and R) at their own
// offsets with the chroma pitch, row size and height; an alpha plane at its
// own offset with the main plane's pitch and size. Made by the host only.
class VideoFrame {
public:
    // Chroma planes of half the row size and height (4:2:0), or none when
    // pitchUV is 0; no alpha plane.
    VideoFrame(VideoFrameBuffer* vfb, int offset, int pitch, int row_size, int height,
               int offsetU = 0, int offsetV = 0, int pitchUV = 0)
        : VideoFrame(vfb, offset, pitch, row_size, height, offsetU, offsetV, pitchUV,
                     pitchUV ? row_size / 2 : 0, pitchUV ? height / 2 : 0, 0) {}
    // Chroma planes of any size; an alpha plane when offsetA is not 0.
    VideoFrame(VideoFrameBuffer* vfb, int offset, int pitch, int row_size, int height,
               int offsetU, int offsetV, int pitchUV, int row_sizeUV, int heightUV, int offsetA)
        : vfb_(vfb),
          offset_(offset),
          pitch_(pitch),
          row_size_(row_size),
          height_(height),
          offsetU_(offsetU),
          offsetV_(offsetV),
          pitchUV_(pitchUV),
          row_sizeUV_(pitchUV ? row_sizeUV : 0),
          heightUV_(pitchUV ? heightUV : 0),
          offsetA_(offsetA) {
        vfb_->refcount_.fetch_add(1, std::memory_order_relaxed);
    }
    VideoFrame(const VideoFrame&) = delete;
    VideoFrame& operator=(const VideoFrame&) = delete;

    int GetPitch(int plane = 0) const {
        if (IsChroma(plane)) return pitchUV_;
        if (plane == PLANAR_A) return offsetA_ ? pitch_ : 0;
        return pitch_;
    }
    int GetRowSize(int plane = 0) const {
        if (IsChroma(plane)) return row_sizeUV_;
        if (plane == PLANAR_A) return offsetA_ ? row_size_ : 0;
        return row_size_;
    }
    int GetHeight(int plane = 0) const {
        if (IsChroma(plane)) return heightUV_;
        if (plane == PLANAR_A) return offsetA_ ? height_ : 0;
        return height_;
    }
    const BYTE* GetReadPtr(int plane = 0) const { return vfb_->GetReadPtr() + GetOffset(plane); }
    bool IsWritable() const {
        return refcount_.load(std::memory_order_acquire) == 1 && vfb_->GetRefcount() == 1;
    }
    // The main plane is writable only while this frame and its buffer are
    // each held once; otherwise null. The other planes' addresses come
    // without that test.
    BYTE* GetWritePtr(int plane = 0) const {
        if (IsChroma(plane) || plane == PLANAR_A) return vfb_->data_ + GetOffset(plane);
        if (!IsWritable()) return nullptr;
        return vfb_->GetWritePtr() + offset_;
    }
    int GetOffset(int plane = 0) const {
        switch (plane) {
            case PLANAR_U:
            case PLANAR_B: return offsetU_;
            case PLANAR_V:
            case PLANAR_R: return offsetV_;
            case PLANAR_A: return offsetA_;
            default: return offset_;
        }
    }
    VideoFrameBuffer* GetFrameBuffer() const { return vfb_; }

private:
    friend class PVideoFrame;
    friend struct harnox::host::Refcounts;

    static bool IsChroma(int plane) {
        return plane == PLANAR_U || plane == PLANAR_V || plane == PLANAR_B || plane == PLANAR_R;
    }

    void AddRef() { refcount_.fetch_add(1, std::memory_order_relaxed); }
    // The last holder gives the buffer back before the frame itself, so a
    // frame that counts zero never still claims its buffer.
    void Release() {
        int count = refcount_.load(std::memory_order_acquire);
        for (;;) {
            if (count == 1) {
                vfb_->refcount_.fetch_sub(1, std::memory_order_acq_rel);
                refcount_.fetch_sub(1, std::memory_order_acq_rel);
                return;
            }
            if (refcount_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel))
                return;
        }
    }

    VideoFrameBuffer* const vfb_;
    const int offset_, pitch_, row_size_, height_, offsetU_, offsetV_, pitchUV_, row_sizeUV_,
        heightUV_, offsetA_;
    std::atomic<int> refcount_{0};
};

inline PVideoFrame::~PVideoFrame() {
    if (p_) p_->Release();
}
inline void PVideoFrame::Init(VideoFrame* frame) {
    p_ = frame;
    if (p_) p_->AddRef();
}
inline void PVideoFrame::Set(VideoFrame* frame) {
    if (frame) frame->AddRef();
    if (p_) p_->Release();
    p_ = frame;
}

class IScriptEnvironment;

class IClip {
public:
    IClip() = default;
    IClip(const IClip&) = delete;
    IClip& operator=(const IClip&) = delete;

    virtual int GetVersion() { return AVISYNTH_INTERFACE_VERSION; }
    virtual PVideoFrame GetFrame(int n, IScriptEnvironment* env) = 0;
    virtual bool GetParity(int n) = 0;
    virtual void GetAudio(void* buf, std::int64_t start, std::int64_t count,
                          IScriptEnvironment* env) = 0;
    virtual void SetCacheHints(int cachehints, int frame_range) = 0;
    virtual const VideoInfo& GetVideoInfo() = 0;
    virtual ~IClip() = default;

private:
    friend class PClip;
    friend struct harnox::host::Refcounts;

    void AddRef() { refcnt_.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (refcnt_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    std::atomic<int> refcnt_{0};
};

// A counted reference to a clip.
class PClip {
public:
    PClip() = default;
    PClip(IClip* clip) { Init(clip); }
    PClip(const PClip& other) { Init(other.p_); }
    PClip& operator=(IClip* clip) {
        Set(clip);
        return *this;
    }
    PClip& operator=(const PClip& other) {
        Set(other.p_);
        return *this;
    }
    ~PClip() {
        if (p_) p_->Release();
    }

    IClip* operator->() const { return p_; }
    IClip& operator*() const { return *p_; }
    operator void*() const { return p_; }
    bool operator!() const { return p_ == nullptr; }
    bool operator==(const PClip& other) const { return p_ == other.p_; }
    bool operator!=(const PClip& other) const { return p_ != other.p_; }

private:
    void Init(IClip* clip) {
        p_ = clip;
        if (p_) p_->AddRef();
    }
    void Set(IClip* clip) {
        if (clip) clip->AddRef();
        if (p_) p_->Release();
        p_ = clip;
    }
    IClip* p_ = nullptr;
};

// A script value: undefined, clip, bool, int, float, string or array.
// Strings and arrays are owned, and shared between copies.
class AVSValue {
public:
    AVSValue() = default;
    AVSValue(IClip* clip) : type_('c'), clip_(clip) {}
    AVSValue(const PClip& clip) : type_('c'), clip_(clip) {}
    AVSValue(bool value) : type_('b'), boolean_(value) {}
    AVSValue(int value) : type_('i'), integer_(value) {}
    AVSValue(float value) : type_('f'), floating_(value) {}
    AVSValue(double value) : type_('f'), floating_(value) {}
    AVSValue(const char* text)
        : type_(text ? 's' : 'v'), string_(text ? std::make_shared<const std::string>(text) : nullptr) {}
    AVSValue(const std::string& text) : type_('s'), string_(std::make_shared<const std::string>(text)) {}
    AVSValue(const AVSValue* values, int size)
        : type_('a'),
          array_(std::make_shared<const std::vector<AVSValue>>(values, values + (size > 0 ? size : 0))) {}
    AVSValue(std::vector<AVSValue> values)
        : type_('a'), array_(std::make_shared<const std::vector<AVSValue>>(std::move(values))) {}

    bool Defined() const { return type_ != 'v'; }
    bool IsClip() const { return type_ == 'c'; }
    bool IsBool() const { return type_ == 'b'; }
    bool IsInt() const { return type_ == 'i'; }
    // An int is also a float to a script.
    bool IsFloat() const { return type_ == 'f' || type_ == 'i'; }
    bool IsString() const { return type_ == 's'; }
    bool IsArray() const { return type_ == 'a'; }

    // A counted reference to the clip; empty when the value holds none.
    PClip AsClip() const { return IsClip() ? clip_ : PClip(); }
    bool AsBool() const { return IsBool() && boolean_; }
    bool AsBool(bool def) const { return IsBool() ? boolean_ : def; }
    int AsInt() const { return IsInt() ? integer_ : 0; }
    int AsInt(int def) const { return IsInt() ? integer_ : def; }
    double AsFloat() const { return AsFloat(0.0); }
    double AsFloat(double def) const {
        if (type_ == 'i') return integer_;
        return type_ == 'f' ? floating_ : def;
    }
    const char* AsString(const char* def = nullptr) const {
        return IsString() ? string_->c_str() : def;
    }

    int ArraySize() const { return IsArray() ? static_cast<int>(array_->size()) : 1; }
    // Element index of an array; any other value, or an index out of range,
    // gives the value itself.
    const AVSValue& operator[](int index) const {
        if (IsArray() && index >= 0 && index < static_cast<int>(array_->size()))
            return (*array_)[static_cast<std::size_t>(index)];
        return *this;
    }

private:
    char type_ = 'v';
    bool boolean_ = false;
    int integer_ = 0;
    double floating_ = 0.0;
    PClip clip_;
    std::shared_ptr<const std::string> string_;
    std::shared_ptr<const std::vector<AVSValue>> array_;
};

typedef AVSValue (*ApplyFunc)(AVSValue args, void* user_data, IScriptEnvironment* env);

class IScriptEnvironment {
public:
    virtual ~IScriptEnvironment() = default;

    // Raises AvisynthError with the formatted message; never returns.
    [[noreturn]] virtual void ThrowError(const char* fmt, ...) = 0;
    virtual void AddFunction(const char* name, const char* params, ApplyFunc apply,
                             void* user_data) = 0;
    virtual PVideoFrame NewVideoFrame(const VideoInfo& vi, int align = 16) = 0;
    virtual void BitBlt(BYTE* dstp, int dst_pitch, const BYTE* srcp, int src_pitch, int row_size,
                        int height) = 0;
};

// A clip that answers everything from its child; filters override GetFrame.
class GenericVideoFilter : public IClip {
public:
    explicit GenericVideoFilter(PClip _child) : child(_child) { vi = child->GetVideoInfo(); }

    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override {
        return child->GetFrame(n, env);
    }
    void GetAudio(void* buf, std::int64_t start, std::int64_t count,
                  IScriptEnvironment* env) override {
        child->GetAudio(buf, start, count, env);
    }
    const VideoInfo& GetVideoInfo() override { return vi; }
    bool GetParity(int n) override { return child->GetParity(n); }
    void SetCacheHints(int, int) override {}

protected:
    PClip child;
    VideoInfo vi;
};
