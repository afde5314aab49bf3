"""harnox's results: every sample type, depth and layout against the plain
C++ reference through the same planes, and the rule itself against an
independent NumPy model."""
import numpy as np
import pytest

import harnox
from pictures import model_plane, picture

DEPTHS = [(8, None), (9, 9), (10, 10), (12, 12), (16, 16), (16, None)]

# Parameters that tell every channel apart, the defaults, and followers left out.
SETTINGS = [
    dict(span=5, tol=2, uspan=7, utol=4, vspan=9, vtol=1),
    dict(span=9, tol=3, gu=False),
    dict(),
]

# Odd sizes, so that the kernels' tails are taken.
HEIGHT, WIDTH = 83, 101


def changed(result, source):
    return np.count_nonzero(result != source)


@pytest.mark.parametrize("depth,bits", DEPTHS)
@pytest.mark.parametrize("channels", [None, 3, 4])
@pytest.mark.parametrize("settings", SETTINGS)
def test_filter_equals_the_reference(depth, bits, channels, settings):
    shape = (HEIGHT, WIDTH) if channels is None else (HEIGHT, WIDTH, channels)
    source = picture(shape, depth, seed=depth)
    kept = source.copy()
    result = harnox.filter(source, bits=bits, **settings)
    assert result.shape == source.shape and result.dtype == source.dtype
    np.testing.assert_array_equal(result, harnox._reference_filter(source, bits=bits, **settings))
    np.testing.assert_array_equal(source, kept)
    assert changed(result[..., 0] if channels else result, source[..., 0] if channels else source)
    if channels:
        switched = [settings.get(name, True) for name in ("ry", "gu", "bv")]
        for c in range(3):
            assert bool(changed(result[..., c], source[..., c])) == switched[c]
    if channels == 4:
        np.testing.assert_array_equal(result[..., 3], source[..., 3])


@pytest.mark.parametrize("depth,bits", DEPTHS)
@pytest.mark.parametrize("chroma", ["420", "444 with alpha"])
@pytest.mark.parametrize("settings", SETTINGS)
def test_filter_planes_equals_the_reference(depth, bits, chroma, settings):
    y = picture((HEIGHT, WIDTH), depth, seed=1)
    if chroma == "420":
        size = ((HEIGHT + 1) // 2, (WIDTH + 1) // 2)
        planes = [y, picture(size, depth, seed=2), picture(size, depth, seed=3)]
    else:
        planes = [y] + [picture((HEIGHT, WIDTH), depth, seed=s) for s in (2, 3, 4)]
    result = harnox.filter_planes(planes, bits=bits, **settings)
    reference = harnox._reference_filter_planes(planes, bits=bits, **settings)
    assert isinstance(result, tuple) and len(result) == len(planes)
    for got, want, plane in zip(result, reference, planes):
        assert got.shape == plane.shape and got.dtype == plane.dtype
        np.testing.assert_array_equal(got, want)
    switched = [settings.get(name, True) for name in ("ry", "gu", "bv")]
    for n in range(3):
        assert bool(changed(result[n], planes[n])) == switched[n]
    if len(planes) == 4:
        np.testing.assert_array_equal(result[3], planes[3])


def test_followers_take_their_leaders_values():
    source = picture((HEIGHT, WIDTH, 3), 8)
    explicit = harnox._reference_filter(source, span=7, tol=5, uspan=7, utol=5, vspan=7, vtol=5)
    np.testing.assert_array_equal(harnox.filter(source, span=7, tol=5), explicit)
    other = harnox._reference_filter(source, span=7, tol=5, uspan=5, utol=5, vspan=7, vtol=5)
    assert changed(explicit[..., 1], other[..., 1])


@pytest.mark.parametrize("bits,span,tol", [(8, 5, 2), (8, 7, 10), (10, 5, 3), (16, 5, 1)])
def test_a_plane_follows_the_rule(bits, span, tol):
    plane = picture((56, 64), bits, seed=bits + tol)
    result = harnox.filter(plane, span=span, tol=tol, bits=bits if bits > 8 else None)
    np.testing.assert_array_equal(result, model_plane(plane, span, tol, bits))
    assert changed(result, plane)


def test_channels_take_their_own_settings_in_the_arrays_order():
    image = picture((40, 48, 4), 10, seed=5)
    result = harnox.filter(image, span=5, tol=1, uspan=5, utol=6, vspan=5, vtol=3, bits=10)
    for c, tol in enumerate((1, 6, 3)):
        np.testing.assert_array_equal(result[..., c], model_plane(image[..., c], 5, tol, 10))
    np.testing.assert_array_equal(result[..., 3], image[..., 3])


def test_subsampled_planes_follow_the_rule_under_the_frames_checks():
    # span 5 is allowed by the 40 x 48 frame although the chroma planes are
    # smaller than 5 * 8 on each side.
    y, u, v = picture((40, 48), 8, 1), picture((20, 24), 8, 2), picture((20, 24), 8, 3)
    result = harnox.filter_planes((y, u, v), span=5, tol=4, vtol=2)
    for got, plane, tol in zip(result, (y, u, v), (4, 4, 2)):
        np.testing.assert_array_equal(got, model_plane(plane, 5, tol, 8))
