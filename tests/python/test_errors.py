"""What harnox refuses, and the message it gives: the filter's own checks
in their fixed order with their exact messages, and what it accepts named
for a wrong type, shape, depth or destination."""
import numpy as np
import pytest

import harnox

SPAN = "Harnox:span must be an odd number  between 5 and 1/8 of smaller frame dimension"
TOL = "Harnox:tol value should be between 1 and 10 "
USPAN = "Harnox:uspan must be an odd number  between 5 and 1/8 of smaller frame dimension"
UTOL = "Harnox:utol value should be between 1 and 10"
VSPAN = "Harnox:vspan must be an odd number  between 5 and 1/8 of smaller frame dimension"
VTOL = "Harnox:vtol value should be between 1 and 10"
SIZE = "Harnox: The frame dimension must be atleast 32 X 32"
SWITCHES = "Harnox:At least one of ry, gu, bv must be true"

# On a 64 x 64 frame the largest window is 7.
CHECKS = [
    ((31, 64), {}, SIZE),
    ((64, 31), {}, SIZE),
    ((31, 64), dict(span=4, tol=0, ry=False, gu=False, bv=False), SIZE),
    ((64, 64), {}, SPAN),  # the default window, 9, follows into uspan and vspan
    ((64, 64), dict(span=3), SPAN),
    ((64, 64), dict(span=6), SPAN),
    ((64, 64), dict(span=9, tol=0, uspan=5, vspan=5), SPAN),
    ((64, 64), dict(span=7, tol=0), TOL),
    ((64, 64), dict(span=7, tol=11), TOL),
    ((64, 64), dict(span=7, tol=11, uspan=9), TOL),
    ((64, 64), dict(span=7, uspan=9, utol=0), USPAN),
    ((64, 64), dict(span=7, uspan=-5), USPAN),
    ((64, 64), dict(span=7, utol=11, vspan=4), UTOL),
    ((64, 64), dict(span=7, vspan=4, vtol=0), VSPAN),
    ((64, 64), dict(span=7, vtol=0, ry=False, gu=False, bv=False), VTOL),
    ((64, 64), dict(span=7, vtol=11), VTOL),
    ((64, 64), dict(span=7, ry=False, gu=False, bv=False), SWITCHES),
]


@pytest.mark.parametrize("shape,arguments,message", CHECKS)
@pytest.mark.parametrize("layout", ["plane", "pixels", "planes"])
def test_the_checks_raise_the_filters_messages(shape, arguments, message, layout):
    if layout == "plane":
        call = lambda: harnox.filter(np.zeros(shape, np.uint8), **arguments)
    elif layout == "pixels":
        call = lambda: harnox.filter(np.zeros(shape + (3,), np.uint16), bits=10, **arguments)
    else:
        chroma = np.zeros((shape[0] // 2, shape[1] // 2), np.uint8)
        call = lambda: harnox.filter_planes((np.zeros(shape, np.uint8), chroma, chroma), **arguments)
    with pytest.raises(ValueError) as raised:
        call()
    assert str(raised.value) == message


def test_the_largest_allowed_values_pass():
    plane = np.zeros((56, 300), np.uint8)
    harnox.filter(plane, span=7, tol=10, uspan=5, utol=1, vspan=7, vtol=10, ry=False, gu=True, bv=False)
    chroma = np.zeros((8, 8), np.uint8)  # the frame's size decides, not the chroma's
    harnox.filter_planes((plane, chroma, chroma), span=7)


def plane(dtype=np.uint8, shape=(64, 64)):
    return np.zeros(shape, dtype)


def misaligned_uint16():
    return np.frombuffer(bytearray(64 * 64 * 2 + 1), np.uint16, 64 * 64, offset=1).reshape(64, 64)


def half_sample_strides():
    base = np.zeros(64 * 64 * 2, np.uint8)
    return np.lib.stride_tricks.as_strided(base.view(np.uint16), (64, 64), (129, 2))


WRONG = [
    (lambda: harnox.filter([[0] * 64] * 64, span=5), TypeError, "numpy.ndarray of uint8 or uint16"),
    (lambda: harnox.filter(plane(np.float32), span=5), TypeError, "uint8 or uint16"),
    (lambda: harnox.filter(plane(np.int16), span=5), TypeError, "uint8 or uint16"),
    (lambda: harnox.filter(plane(np.bool_), span=5), TypeError, "uint8 or uint16"),
    (lambda: harnox.filter(plane(">u2"), span=5), TypeError, "native byte order"),
    (lambda: harnox.filter(np.zeros(4096, np.uint8)), ValueError, "H x W, or H x W x C with C = 3 or 4"),
    (lambda: harnox.filter(np.zeros((64, 64, 2), np.uint8)), ValueError, "C = 3 or 4, not of shape (64, 64, 2)"),
    (lambda: harnox.filter(np.zeros((64, 64, 5), np.uint8)), ValueError, "C = 3 or 4"),
    (lambda: harnox.filter(np.zeros((2, 64, 64, 3), np.uint8)), ValueError, "C = 3 or 4"),
    (lambda: harnox.filter(plane(), span=5, bits=10), ValueError, "bits must be 8 (or None) for uint8"),
    (lambda: harnox.filter(plane(np.uint16), span=5, bits=8), ValueError, "bits must be 9 to 16"),
    (lambda: harnox.filter(plane(np.uint16), span=5, bits=17), ValueError, "bits must be 9 to 16"),
    (lambda: harnox.filter(plane(), span=5, threads=0), ValueError, "threads must be 1 or more"),
    (lambda: harnox.filter(plane(), span=5.0), TypeError, "span"),
    (lambda: harnox.filter(plane(), span=5, ry=1), TypeError, "ry"),
    (lambda: harnox.filter(plane(), span=5, bits="10"), TypeError, "bits"),
    (lambda: harnox.filter(misaligned_uint16(), span=5), ValueError, "aligned to its samples"),
    (lambda: harnox.filter(half_sample_strides(), span=5), ValueError, "whole numbers of samples"),
    (lambda: harnox.filter(plane(), span=5, out=plane(np.uint16)), TypeError, "out must hold uint8"),
    (lambda: harnox.filter(plane(), span=5, out=plane(shape=(64, 65))), ValueError, "out must have its source's shape (64, 64)"),
    (lambda: harnox.filter(plane(), span=5, out=np.zeros((64, 128), np.uint8)[:, ::2]), ValueError, "side by side"),
    (lambda: harnox.filter(plane(), span=5, out=np.broadcast_to(np.uint8(0), (64, 64))), ValueError, "writable"),
    (lambda: harnox.filter(plane(), span=5, out=[[0] * 64] * 64), TypeError, "out must be a numpy.ndarray"),
    (lambda: harnox.filter_planes(plane(), span=5), TypeError, "sequence (tuple or list) of numpy.ndarray planes, not ndarray"),
    (lambda: harnox.filter_planes(7, span=5), TypeError, "planes must be a sequence"),
    (lambda: harnox.filter_planes((), span=5), ValueError, "1 to 4 planes, not 0"),
    (lambda: harnox.filter_planes((plane(),) * 5, span=5), ValueError, "1 to 4 planes, not 5"),
    (lambda: harnox.filter_planes((plane(), plane(np.uint16)), span=5), TypeError, "planes[1] must hold the samples of planes[0], uint8"),
    (lambda: harnox.filter_planes((plane(), np.zeros((32, 32, 3), np.uint8)), span=5), ValueError, "planes[1] must be H x W"),
    (lambda: harnox.filter_planes((plane(), plane()), span=5, out=(plane(),)), ValueError, "out must be a sequence of 2 planes"),
    (lambda: harnox.filter_planes((plane(), plane()), span=5, out=(plane(), plane(np.uint16))), TypeError, "out[1] must hold uint8"),
    (lambda: harnox.filter_planes((plane(), plane()), span=5, out=(plane(),) * 2), ValueError, "out[1] shares memory with out[0]"),
]


@pytest.mark.parametrize("call,error,text", WRONG)
def test_wrong_arguments_name_what_is_accepted(call, error, text):
    with pytest.raises(error) as raised:
        call()
    assert text in str(raised.value)
