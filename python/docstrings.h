// The module's help texts, as help(harnox.filter) shows them.
#pragma once

namespace harnox::python {

// The text is the module's doc; it starts right after the opening delimiter, so it has no leading
// blank line, and the example shape holds because a 72 x 72 plane is over 32 on each side and its
// 1/8 is 9, so the default span must be 5, 7 or 9.
inline constexpr char kModuleDoc[] = R"(Harnox's selective mean filter on NumPy arrays.

Each sample that lies within a tolerance of the mean of its window, first
down the columns and then along the rows, is replaced by that mean; edges
and detail stay. filter() takes one plane or interleaved channels,
filter_planes() planes of their own sizes (subsampled chroma).

Rows are filtered top row first, as the array holds them. (The frame
server's RGB frames are stored bottom row first, so on RGB the last rows
of a window's reach fall at the picture's other edge there.)

>>> import numpy, harnox
>>> harnox.filter(numpy.zeros((72, 72), numpy.uint8)).shape
(72, 72)
)";

// The docstring describes the rules that CheckedSettings and the array checks enforce, so it must
// change with them. In the second example the frame is constant at 512, so every window mean is
// 512, and whether a sample is replaced or kept it stays 512. In the first, 480 / 8 = 60 allows
// span 5.
inline constexpr char kFilterDoc[] = R"(Filters an image and returns the result, of the same shape and dtype.

array: uint8, or uint16 holding samples of `bits` bits (9 to 16; default 16;
    uint8 is always 8). H x W (one plane) or H x W x C with C = 3 or 4
    (interleaved channels; a fourth passes through unchanged). Both sides
    at least 32.
Channel 0 takes span, tol and ry; channel 1 uspan, utol and gu; channel 2
vspan, vtol and bv (the array's own channel order: for OpenCV's BGR, blue
is channel 0). uspan and vspan default to span, utol and vtol to tol.
span: odd window length, 5 to 1/8 of the smaller side. tol: 1 to 10, in
    8-bit steps (scaled to the depth).
out: an array of the same shape and dtype to write to, which may be array
    itself. threads: how many threads share the work (default 1).
A failed check raises ValueError with the filter's message; a wrong dtype
or shape raises TypeError or ValueError. The GIL is released meanwhile.

>>> import numpy, harnox
>>> image = numpy.random.default_rng(1).integers(0, 256, (480, 640, 3), numpy.uint8)
>>> harnox.filter(image, span=5, tol=3, bv=False).shape
(480, 640, 3)
>>> frame = numpy.full((72, 72), 512, numpy.uint16)
>>> int(harnox.filter(frame, bits=10)[36, 36])
512
)";

// In the example, the checks see only plane 0, which is 72 x 128 and allows span 5 up to 9. The 36
// x 64 chroma planes are filtered under the same settings without being checked themselves.
inline constexpr char kFilterPlanesDoc[] = R"(Filters planes of their own sizes and returns new planes.

planes: a sequence of 1 to 4 H x W arrays of one dtype, e.g. (Y, U, V) of
    4:2:0 video. Plane 0 takes span, tol and ry; plane 1 uspan, utol and
    gu; plane 2 vspan, vtol and bv; a fourth (alpha) passes through. The
    checks look at plane 0's size, the frame's.
out: a sequence of arrays, one for each plane, to write to (the planes
    themselves filter in place). The other arguments are filter()'s.
Returns a tuple of the filtered planes.

>>> import numpy, harnox
>>> y = numpy.zeros((72, 128), numpy.uint8)
>>> u = v = numpy.zeros((36, 64), numpy.uint8)
>>> [p.shape for p in harnox.filter_planes((y, u, v), span=5)]
[(72, 128), (36, 64), (36, 64)]
)";

}  // namespace harnox::python
