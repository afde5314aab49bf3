// Interlaced video through a filter one field at a time: the filter sees
// SeparatedFields of the source, and WovenFields puts its fields back
// together, so that a vertical window never reaches across into the other
// field. Each worker's chain is WovenFields(filter(SeparatedFields(source))).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "host/interface.h"

namespace harnox {
namespace cli {

// The first memory row of a field in a frame of vi; the field's rows follow
// every second row. The top field is the picture's top row and every second
// one below it: memory row 0 onwards where rows lie top-down (YUV), row 1
// onwards where they lie bottom-up (RGB, whose height is even here).
int FieldStartRow(const VideoInfo& vi, bool top);

// Whether a clip of vi can be split into fields of equal height; 4:2:0 needs
// a height divisible by 4, so that each field has whole chroma rows.
bool SplitsIntoFields(const VideoInfo& vi);

// Frame 2n is the top field of the child's frame n and frame 2n+1 its bottom
// field: half the height, every other row of each plane. A field is a frame
// that views the child frame's rows with twice its pitch and holds its
// buffer: nothing is copied, and the buffer is not reused while the field
// lives. The child must split into fields (SplitsIntoFields), and every field
// must be released before the clip goes.
class SeparatedFields : public GenericVideoFilter {
public:
    explicit SeparatedFields(PClip child);
    ~SeparatedFields() override;

    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
    bool GetParity(int n) override { return n % 2 == 0; }  // true for a top field

private:
    struct View;
    // Room for the field frames in use; a slot is reused once its frame is
    // released, so making a field allocates nothing after the first few.
    std::mutex mutex_;
    std::vector<std::unique_ptr<View>> views_;
};

// Frame n is fields 2n (top) and 2n+1 (bottom) of the child interleaved into
// a new frame of frames, the properties of the clip before separation.
class WovenFields : public GenericVideoFilter {
public:
    WovenFields(PClip fields, const VideoInfo& frames);

    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
    bool GetParity(int) override { return false; }
};

}  // namespace cli
}  // namespace harnox
