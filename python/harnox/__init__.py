"""Harnox's selective mean filter on NumPy arrays.

>>> import numpy, harnox
>>> harnox.filter(numpy.zeros((72, 72), numpy.uint8)).shape
(72, 72)
"""
from ._harnox import __doc__, __version__, filter, filter_planes  # noqa: F401
from ._harnox import _reference_filter, _reference_filter_planes  # noqa: F401

__all__ = ["filter", "filter_planes", "__version__"]
