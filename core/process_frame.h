// Makes one output frame from one source frame: each channel of the pixel
// format is filtered with its own window and tolerance, or copied.
#pragma once

#include <cstdint>

#include "core/conversions.h"
#include "core/filter_lines.h"
#include "core/filter_parameters.h"

namespace harnox {

// A frame in memory. Byte is const for a source view, writable for a
// destination. The U and V fields matter for planar types with chroma (for
// planar RGB they hold blue and red, main green), alpha for those with an
// alpha plane; row sizes and pitches count bytes. A destination's sizes are
// never read (they come from the source and the clip).
template <typename Byte>
struct FrameView {
    Byte* main = nullptr;          // packed pixels, or the Y plane
    std::int32_t pitch = 0;
    std::int32_t height = 0;
    Byte* u = nullptr;
    Byte* v = nullptr;
    std::int32_t chromaPitch = 0;
    std::int32_t chromaRowSize = 0;  // 0 when chromaPitch is 0
    std::int32_t chromaHeight = 0;   // 0 when chromaPitch is 0
    Byte* alpha = nullptr;           // the main plane's size
    std::int32_t alphaPitch = 0;
};

using SourceView = FrameView<const std::uint8_t>;
using DestinationView = FrameView<std::uint8_t>;

// Copies rows bytes-long rows, each side at its own pitch (the host's BitBlt).
class BlockCopy {
public:
    virtual void operator()(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                            std::int32_t srcPitch, std::int32_t rowSize,
                            std::int32_t rows) const = 0;

protected:
    ~BlockCopy() = default;
};

// The block copy for callers without a host: one memcpy per row.
class RowBlockCopy final : public BlockCopy {
public:
    void operator()(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                    std::int32_t srcPitch, std::int32_t rowSize, std::int32_t rows) const override;
};

// Interleaved frames (RGB24, RGB32, YUY2) go through in bands of rows: each
// band's rows, and the rows its windows reach, are split into one plane per
// channel in scratch, filtered there and merged into the destination, which
// keeps the line kernels on contiguous samples and the band in the cache; the
// fourth byte of RGB32 comes from the source as the planes are merged. Planar
// frames are filtered plane by plane, and their unfiltered planes go through
// blockCopy. scratch must hold ScratchBytes(settings, pixelType, width,
// src.height) bytes; nothing in it outlives the call.
//
// The later interface's layouts: the first plane (luma) takes span/tol/ry,
// the second uspan/utol/gu, the third vspan/vtol/bv, and an alpha plane is
// copied. RGB is filtered as RGB24 is at every depth and in either storage:
// blue takes the first channel's settings, green the second's, red the
// third's, and the rows go from the bottom of the picture up (planar RGB,
// stored top row first, is walked backwards). Samples of more than 8 bits go
// through wideKernel.
void ProcessFrame(const Settings& settings, std::int32_t width, std::int32_t pixelType,
                  std::uint8_t* scratch, const SourceView& src, const DestinationView& dst,
                  const BlockCopy& blockCopy, FilterLinesFn kernel = BestKernel(),
                  const Conversions& conversions = BestConversions(),
                  FilterWideLinesFn wideKernel = BestWideKernel());

// ProcessFrame with interleaved frames taken bandRows output rows at a time
// (bandRows <= 0: the height ProcessFrame picks for the cache). The output is
// the same for every bandRows; a switched-on even span takes the whole frame
// as one band. scratch must hold ScratchBytes(settings, pixelType, width,
// src.height, bandRows) bytes.
void ProcessFrameInBands(const Settings& settings, std::int32_t width, std::int32_t pixelType,
                         std::uint8_t* scratch, const SourceView& src, const DestinationView& dst,
                         const BlockCopy& blockCopy, std::int32_t bandRows,
                         FilterLinesFn kernel = BestKernel(),
                         const Conversions& conversions = BestConversions(),
                         FilterWideLinesFn wideKernel = BestWideKernel());

// The bytes of scratch that ProcessFrameInBands needs for frames of this type
// and size under these settings: for planar frames the largest plane it
// filters (width x height with ry, else a quarter of it), for interleaved ones
// a band's rows and their windows' reach in every channel's plane and again,
// for the line pass's intermediate rows, in the widest filtered channel's.
// The later layouts need their largest filtered plane, in bytes.
std::uint64_t ScratchBytes(const Settings& settings, std::int32_t pixelType, std::int32_t width,
                           std::int32_t height, std::int32_t bandRows = 0);

}  // namespace harnox
