"""quennic: symbolic optimisation models compiled into OMMX v1 instances."""

import sys as _sys

from . import _quennic
from ._quennic import *  # noqa: F401,F403
from ._quennic import __version__

__all__ = list(_quennic.__all__)

# The submodules are plain attributes of the extension; register them so that
# their dotted names import.
for _name in ("experimental", "dataset", "range"):
    _sys.modules[f"{__name__}.{_name}"] = getattr(_quennic, _name)
del _name
