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
// Rows of RGB24 and RGB32 frames lie bottom-up in memory, as the frame server
// keeps them: row 0 in memory is the bottom row of the picture.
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

enum { PLANAR_Y = 1, PLANAR_U = 2, PLANAR_V = 4 };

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
        CS_BGR = 1 << 28,
        CS_YUV = 1 << 29,
        CS_INTERLEAVED = 1 << 30,
        CS_PLANAR = static_cast<int>(1u << 31),

        CS_UNKNOWN = 0,
        CS_BGR24 = 1 << 0 | CS_BGR | CS_INTERLEAVED,
        CS_BGR32 = 1 << 1 | CS_BGR | CS_INTERLEAVED,
        CS_YUY2 = 1 << 2 | CS_YUV | CS_INTERLEAVED,
        CS_YV12 = 1 << 3 | CS_YUV | CS_PLANAR,
        CS_I420 = 1 << 4 | CS_YUV | CS_PLANAR,
        CS_IYUV = CS_I420
    };

    enum : int { IT_BFF = 1 << 0, IT_TFF = 1 << 1, IT_FIELDBASED = 1 << 2 };

    bool HasVideo() const { return width != 0; }
    bool HasAudio() const { return audio_samples_per_second != 0; }
    bool IsRGB() const { return (pixel_type & CS_BGR) != 0; }
    bool IsRGB24() const { return (pixel_type & CS_BGR24) == CS_BGR24; }
    bool IsRGB32() const { return (pixel_type & CS_BGR32) == CS_BGR32; }
    bool IsYUV() const { return (pixel_type & CS_YUV) != 0; }
    bool IsYUY2() const { return (pixel_type & CS_YUY2) == CS_YUY2; }
    // Both planar 4:2:0 layouts answer true.
    bool IsYV12() const {
        return (pixel_type & CS_YV12) == CS_YV12 || (pixel_type & CS_I420) == CS_I420;
    }
    bool IsPlanar() const { return (pixel_type & CS_PLANAR) != 0; }
    bool IsColorSpace(int c_space) const { return (pixel_type & c_space) == c_space; }
    bool Is(int property) const { return (pixel_type & property) == property; }
    bool IsFieldBased() const { return (image_type & IT_FIELDBASED) != 0; }
    bool IsTFF() const { return (image_type & IT_TFF) != 0; }
    bool IsBFF() const { return (image_type & IT_BFF) != 0; }

    // Looked up by the exact pixel type; 0 for any other value.
    int BitsPerPixel() const {
        switch (pixel_type) {
            case CS_BGR24: return 24;
            case CS_BGR32: return 32;
            case CS_YUY2: return 16;
            case CS_YV12:
            case CS_I420: return 12;
            default: return 0;
        }
    }
    // Bytes of one row of the packed pixels, or of the Y plane.
    int BytesFromPixels(int pixels) const {
        return IsPlanar() ? pixels : pixels * (BitsPerPixel() / 8);
    }
    int RowSize() const { return BytesFromPixels(width); }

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

// One frame: a window onto a buffer. The main plane (packed pixels or Y)
// starts at offset; the U and V planes of planar formats at their own offsets
// with the chroma pitch. Made by the host only.
class VideoFrame {
public:
    VideoFrame(VideoFrameBuffer* vfb, int offset, int pitch, int row_size, int height,
               int offsetU = 0, int offsetV = 0, int pitchUV = 0)
        : vfb_(vfb),
          offset_(offset),
          pitch_(pitch),
          row_size_(row_size),
          height_(height),
          offsetU_(offsetU),
          offsetV_(offsetV),
          pitchUV_(pitchUV) {
        vfb_->refcount_.fetch_add(1, std::memory_order_relaxed);
    }
    VideoFrame(const VideoFrame&) = delete;
    VideoFrame& operator=(const VideoFrame&) = delete;

    int GetPitch(int plane = 0) const { return IsChroma(plane) ? pitchUV_ : pitch_; }
    // A chroma plane has half the row size and height, or none at all when
    // the frame has no chroma pitch.
    int GetRowSize(int plane = 0) const {
        if (!IsChroma(plane)) return row_size_;
        return pitchUV_ ? row_size_ / 2 : 0;
    }
    int GetHeight(int plane = 0) const {
        if (!IsChroma(plane)) return height_;
        return pitchUV_ ? height_ / 2 : 0;
    }
    const BYTE* GetReadPtr(int plane = 0) const { return vfb_->GetReadPtr() + GetOffset(plane); }
    bool IsWritable() const {
        return refcount_.load(std::memory_order_acquire) == 1 && vfb_->GetRefcount() == 1;
    }
    // The main plane is writable only while this frame and its buffer are
    // each held once; otherwise null. Chroma addresses come without that test.
    BYTE* GetWritePtr(int plane = 0) const {
        if (IsChroma(plane)) return vfb_->data_ + GetOffset(plane);
        if (!IsWritable()) return nullptr;
        return vfb_->GetWritePtr() + offset_;
    }
    int GetOffset(int plane = 0) const {
        switch (plane) {
            case PLANAR_U: return offsetU_;
            case PLANAR_V: return offsetV_;
            default: return offset_;
        }
    }
    VideoFrameBuffer* GetFrameBuffer() const { return vfb_; }

private:
    friend class PVideoFrame;
    friend struct harnox::host::Refcounts;

    static bool IsChroma(int plane) { return plane == PLANAR_U || plane == PLANAR_V; }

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
    const int offset_, pitch_, row_size_, height_, offsetU_, offsetV_, pitchUV_;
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
