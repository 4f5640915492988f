"""Drivers for FANUC robot controllers over RMI, Stream Motion, HSPO and SNPX HMI."""

import sys as _sys

from . import _kestrune_core
from ._kestrune_core import *  # noqa: F401,F403
from ._version import __version__  # written by the build from pyproject.toml

# The submodules are attributes of the extension module; entered under their dotted names they
# import as the stubs lay them out (`from kestrune._kestrune_core.rmi import RmiDriver`).
for _name in ("hmi", "stmo", "hspo", "rmi"):
    _sys.modules[f"{_kestrune_core.__name__}.{_name}"] = getattr(_kestrune_core, _name)
del _name, _sys

__all__ = list(_kestrune_core.__all__)
