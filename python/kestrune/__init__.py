"""Drivers for FANUC robot controllers over RMI, Stream Motion, HSPO and SNPX HMI."""

from . import _kestrune_core
from ._kestrune_core import *  # noqa: F401,F403
from ._version import __version__  # written by the build from pyproject.toml

__all__ = list(_kestrune_core.__all__)
