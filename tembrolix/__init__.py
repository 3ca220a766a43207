"""NumPy ufuncs, tolerant search, polynomials, number theory and distributions."""

from . import _core
from ._core import *  # noqa: F401,F403

__all__ = list(_core.__all__)
