from typing import Optional, Sequence, Tuple, TypeVar, Union

import numpy
import numpy.typing

__version__: str

_Array = TypeVar("_Array", numpy.typing.NDArray[numpy.uint8], numpy.typing.NDArray[numpy.uint16])
_Plane = Union[numpy.typing.NDArray[numpy.uint8], numpy.typing.NDArray[numpy.uint16]]

def filter(
    array: _Array,
    span: int = ...,
    tol: int = ...,
    uspan: Optional[int] = ...,
    utol: Optional[int] = ...,
    vspan: Optional[int] = ...,
    vtol: Optional[int] = ...,
    ry: bool = ...,
    gu: bool = ...,
    bv: bool = ...,
    bits: Optional[int] = ...,
    out: Optional[_Array] = ...,
    threads: Optional[int] = ...,
) -> _Array:
    """Filters an H x W or H x W x C (C = 3 or 4) uint8/uint16 array; returns the result."""

def filter_planes(
    planes: Sequence[_Plane],
    span: int = ...,
    tol: int = ...,
    uspan: Optional[int] = ...,
    utol: Optional[int] = ...,
    vspan: Optional[int] = ...,
    vtol: Optional[int] = ...,
    ry: bool = ...,
    gu: bool = ...,
    bv: bool = ...,
    bits: Optional[int] = ...,
    out: Optional[Sequence[_Plane]] = ...,
    threads: Optional[int] = ...,
) -> Tuple[_Plane, ...]:
    """Filters 1 to 4 planes of their own sizes (Y, U, V[, alpha]); returns new planes."""
