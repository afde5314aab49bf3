"""Arrays as NumPy lays them out: row-strided, padded and backward views
read and written where they lie, other views through one copy, and out=
sharing memory with the input."""
import numpy as np
import pytest

import harnox
from pictures import picture

ARGS = dict(span=5, tol=3, uspan=7, vtol=5)


def whole():
    return picture((150, 170, 3), 8, seed=11)


# Views of whole() and what harnox must make of them: the result of the same
# samples in a C-contiguous array of their own.
VIEWS = {
    "every other row": lambda a: a[::2],
    "rows backwards": lambda a: a[::-1],
    "padded rows": lambda a: a[7:-9, 5:-11],
    "padded rows backwards": lambda a: a[-9:7:-1, 5:-11],
    "every other column": lambda a: a[:, ::2],
    "channels backwards": lambda a: a[..., ::-1],
    "columns backwards": lambda a: a[:, ::-1],
    "Fortran order": lambda a: np.asfortranarray(a),
    "one channel": lambda a: a[..., 1],
    "one channel of every other row": lambda a: a[::2, :, 2],
    "transposed plane": lambda a: a[..., 0].T,
}


@pytest.mark.parametrize("view", VIEWS.values(), ids=VIEWS.keys())
@pytest.mark.parametrize("depth", [8, 12])
def test_views_give_what_their_samples_give(view, depth):
    source = view(picture((150, 170, 3), depth, seed=11))
    expected = harnox._reference_filter(np.ascontiguousarray(source), bits=None if depth == 8 else 12, **ARGS)
    result = harnox.filter(source, bits=None if depth == 8 else 12, **ARGS)
    assert result.flags.c_contiguous
    np.testing.assert_array_equal(result, expected)


OUTS = {
    "padded": lambda a: a[3:-4, 6:-2],
    "rows backwards": lambda a: a[::-1],
    "padded rows backwards": lambda a: a[-4:3:-1, 6:-2],
    "every third row": lambda a: a[::3],
}


@pytest.mark.parametrize("view", OUTS.values(), ids=OUTS.keys())
def test_out_views_are_written_where_they_lie_and_nowhere_else(view):
    canvas = np.full((480, 200, 4), 77, np.uint8)
    out = view(canvas)
    before = canvas.copy()
    marked = np.zeros(canvas.shape, bool)
    view(marked)[...] = True
    source = picture(out.shape, 8, seed=3)
    returned = harnox.filter(source, out=out, **ARGS)
    assert returned is out
    np.testing.assert_array_equal(out, harnox._reference_filter(source, **ARGS))
    np.testing.assert_array_equal(canvas[~marked], before[~marked])


@pytest.mark.parametrize("view", [lambda a: a, lambda a: a[::-1], lambda a: a[4:-4, 2:-3]],
                         ids=["whole", "rows backwards", "padded"])
@pytest.mark.parametrize("threads", [1, 3])
def test_out_may_be_the_input_itself(view, threads):
    canvas = picture((140, 150, 4), 10, seed=4)
    expected = harnox._reference_filter(np.ascontiguousarray(view(canvas)), bits=10, **ARGS)
    target = view(canvas)
    harnox.filter(target, out=target, bits=10, threads=threads, **ARGS)
    np.testing.assert_array_equal(target, expected)


@pytest.mark.parametrize("shift", [1, -1, 3, 131 * 3 + 2],
                         ids=["a sample", "a sample back", "a pixel", "a row and more"])
@pytest.mark.parametrize("threads", [1, 2])
def test_out_overlapping_the_input_elsewhere_reads_the_input_first(shift, threads):
    rows, cols = 120, 131
    count = rows * cols * 3
    canvas = picture((rows + 4, cols, 3), 8, seed=5).ravel()
    at = abs(shift)
    src = canvas[at:at + count].reshape(rows, cols, 3)
    out = canvas[at + shift:at + shift + count].reshape(rows, cols, 3)
    expected = harnox._reference_filter(src.copy(), **ARGS)
    harnox.filter(src, out=out, threads=threads, **ARGS)
    np.testing.assert_array_equal(out, expected)


@pytest.mark.parametrize("threads", [1, 2])
def test_planes_in_place_and_crossed_over(threads):
    planes = [picture((96, 112), 8, seed=s) for s in (1, 2, 3)]
    copies = [p.copy() for p in planes]
    harnox.filter_planes(planes, out=planes, threads=threads, **ARGS)
    for got, want in zip(planes, harnox._reference_filter_planes(copies, **ARGS)):
        np.testing.assert_array_equal(got, want)
    # Each plane's result goes where another plane lies, still to be read.
    planes = [c.copy() for c in copies]
    result = harnox.filter_planes(planes, out=(planes[1], planes[2], planes[0]), threads=threads,
                                  **ARGS)
    assert result[0] is planes[1]
    for got, want in zip(result, harnox._reference_filter_planes(copies, **ARGS)):
        np.testing.assert_array_equal(got, want)


def test_a_switched_off_channel_is_copied_to_a_new_out():
    source = picture((80, 90, 4), 16, seed=6)
    out = np.zeros_like(source)
    harnox.filter(source, out=out, span=5, gu=False)
    np.testing.assert_array_equal(out[..., 1], source[..., 1])
    np.testing.assert_array_equal(out[..., 3], source[..., 3])
    np.testing.assert_array_equal(out, harnox._reference_filter(source, span=5, gu=False))
