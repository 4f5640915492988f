"""Runs mypy's stubtest on the package, its arguments passed on.

The module makes its submodules attributes of the package, which cannot be
imported by their dotted names; stubtest imports every module it has a stub
for, so they are entered under those names first.
"""

import sys

import kestrune._kestrune_core as core
from mypy.stubtest import main

for name in ("hmi", "stmo", "hspo", "rmi"):
    sys.modules[f"{core.__name__}.{name}"] = getattr(core, name)

sys.exit(main())
