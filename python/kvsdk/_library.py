"""Finding and loading libkvsdk."""

from __future__ import annotations

import ctypes
import os
import sys


def library_name() -> str:
    """The file name the system loader finds libkvsdk by on this platform."""
    return "libkvsdk.dll" if sys.platform == "win32" else "libkvsdk.so.1"


def load_library() -> ctypes.CDLL:
    """Loads libkvsdk: the file named by ``KVSDK_LIBRARY``, else the installed library.

    The library's functions use the C calling convention on every platform (``__cdecl`` on
    Windows), so one loader serves both.
    """
    path = os.environ.get("KVSDK_LIBRARY") or library_name()
    try:
        return ctypes.CDLL(path)
    except OSError as error:
        raise ImportError(f"libkvsdk cannot be loaded from '{path}' ({error}); install libkvsdk1 "
                          "or name the library file in KVSDK_LIBRARY") from error
