# Rendered by tools/render_stubs.py from the module and its class descriptions; do not edit.
"""Drivers for FANUC robot controllers over RMI, Stream Motion, HSPO and SNPX HMI."""
from . import _kestrune_core as _kestrune_core
from ._kestrune_core import (
    hmi as hmi,
    stmo as stmo,
    hspo as hspo,
    rmi as rmi,
    ThreadConfig as ThreadConfig,
    JointTemplate as JointTemplate,
    JointFormat as JointFormat,
    JointType as JointType,
    LogLevel as LogLevel,
    InternalError as InternalError,
    set_log_level as set_log_level,
)

__all__ = [
    "hmi",
    "stmo",
    "hspo",
    "rmi",
    "ThreadConfig",
    "JointTemplate",
    "JointFormat",
    "JointType",
    "LogLevel",
    "InternalError",
    "set_log_level"
]
# The installed distribution's version.
__version__: str
