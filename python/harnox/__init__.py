from . import _harnox
from ._harnox import __version__, filter, filter_planes  # noqa: F401
from ._harnox import _reference_filter, _reference_filter_planes  # noqa: F401

__doc__ = _harnox.__doc__
__all__ = ["filter", "filter_planes", "__version__"]
