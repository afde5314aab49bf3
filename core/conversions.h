// Byte-layout conversions between the frames the filter works on and the
// layouts of the files around it, or the planes it filters: YUY2 and RGB to
// and from three planes, and the order of the colour bytes in RGB pixels.
// Each has a plain loop, the ground truth, and vector versions; a caller
// picks a table once (BestConversions) and keeps it.
//
// Rows are addressed as base + row * pitch; a negative pitch walks the rows
// upwards, which is how a bottom-up picture is turned over on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace harnox {

// width pixels (width / 2 pairs; an odd last pixel is left alone) of each of
// height rows: Y0 U Y1 V ... from a Y row of width bytes and U and V rows of
// width / 2 bytes. The planes and the destination must not overlap.
using PackYuy2Function = void(const std::uint8_t* y, std::ptrdiff_t yPitch, const std::uint8_t* u,
                            const std::uint8_t* v, std::ptrdiff_t chromaPitch, std::uint8_t* dst,
                            std::ptrdiff_t dstPitch, std::int32_t width, std::int32_t height);

// The inverse: YUY2 rows into the three planes.
using UnpackYuy2Function = void(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::uint8_t* y,
                              std::ptrdiff_t yPitch, std::uint8_t* u, std::uint8_t* v,
                              std::ptrdiff_t chromaPitch, std::int32_t width, std::int32_t height);

// width pixels of bytesPerPixel (3 or 4) bytes per row: the first and third
// byte of each pixel trade places, the second (and fourth) are copied. src and
// dst are either the same rows (src == dst, same pitch: in place) or do not
// overlap at all.
using SwapRedBlueFunction = void(const std::uint8_t* src, std::ptrdiff_t srcPitch,
                               std::uint8_t* dst, std::ptrdiff_t dstPitch,
                               std::int32_t bytesPerPixel, std::int32_t width,
                               std::int32_t height);

// width pixels of bytesPerPixel (3 or 4) bytes per row: the first three
// bytes of each pixel into three planes of width bytes per row, which share
// planePitch. A fourth byte is not copied. The planes overlap nothing.
using SplitRgbFunction = void(const std::uint8_t* src, std::ptrdiff_t srcPitch,
                              std::int32_t bytesPerPixel, std::uint8_t* first,
                              std::uint8_t* second, std::uint8_t* third,
                              std::ptrdiff_t planePitch, std::int32_t width, std::int32_t height);

// The inverse: RGB rows from three planes. With 4 bytes per pixel the fourth
// byte of each pixel is the one at the same place in the rows at fourth
// (fourthPitch apart), which lets a frame keep its source's fourth bytes;
// with 3, fourth is not read. The destination overlaps nothing it reads.
using MergeRgbFunction = void(const std::uint8_t* first, const std::uint8_t* second,
                              const std::uint8_t* third, std::ptrdiff_t planePitch,
                              const std::uint8_t* fourth, std::ptrdiff_t fourthPitch,
                              std::uint8_t* dst, std::ptrdiff_t dstPitch,
                              std::int32_t bytesPerPixel, std::int32_t width,
                              std::int32_t height);

using PackYuy2Fn = PackYuy2Function*;
using UnpackYuy2Fn = UnpackYuy2Function*;
using SwapRedBlueFn = SwapRedBlueFunction*;
using SplitRgbFn = SplitRgbFunction*;
using MergeRgbFn = MergeRgbFunction*;

struct Conversions {
    const char* name;
    PackYuy2Fn packYuy2;
    UnpackYuy2Fn unpackYuy2;
    SwapRedBlueFn swapRedBlue;
    SplitRgbFn splitRgb;
    MergeRgbFn mergeRgb;
};

// The plain loops, one byte at a time.
PackYuy2Function PackYuy2Reference;
UnpackYuy2Function UnpackYuy2Reference;
SwapRedBlueFunction SwapRedBlueReference;
SplitRgbFunction SplitRgbReference;
MergeRgbFunction MergeRgbReference;

// Every table built into the library, the plain loops first, whether or not
// this CPU can run it.
std::vector<Conversions> BuiltConversions();

// Every table this CPU can run, the plain loops first.
std::vector<Conversions> SupportedConversions();

// The fastest table this CPU can run. Asks the CPU on every call: callers
// that convert many frames choose once and keep the answer.
const Conversions& BestConversions();

}  // namespace harnox
