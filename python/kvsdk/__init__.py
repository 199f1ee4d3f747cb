"""kvsdk: Kelvanto card readers from Python, over the installed libkvsdk.

Layer 1, :mod:`kvsdk.raw`, is the library's 43 ``KV_`` functions as they are, with the records
of :mod:`kvsdk.records` and the result codes of :class:`Result`. Layer 2 is the rest of this
package: :func:`find_endpoints`, :func:`find_devices` and :class:`Reader`, whose methods raise a
:class:`KvError` subclass on failure instead of returning a code.

The library is the file named by the environment variable ``KVSDK_LIBRARY``, else
``libkvsdk.so.1`` (Linux) or ``libkvsdk.dll`` (Windows) as the system loader finds it.
"""

from __future__ import annotations

from . import raw
from .discovery import find_devices, find_endpoints
from .events import (
    AsyncSubscription,
    ButtonChanged,
    CardPlaced,
    CardRemoved,
    DoorSensorChanged,
    Event,
    EventType,
    InputChanged,
    RelayChanged,
    Subscription,
    TamperChanged,
)
from .reader import Progress, Reader, Settings
from .records import KV_STAGE as Stage
from .results import *  # noqa: F401,F403  (Result, KvError and one subclass per result)
from .results import __all__ as _results
from .values import (
    AuthParams,
    Card,
    DeviceInfo,
    Endpoint,
    EndpointType,
    FoundDevice,
    Inputs,
    Selection,
    Status,
    StatusType,
)

__version__ = "1.3.0"

__all__ = [
    "raw",
    "find_devices",
    "find_endpoints",
    "library_version",
    "Reader",
    "Settings",
    "Progress",
    "Stage",
    "AsyncSubscription",
    "Subscription",
    "EventType",
    "Event",
    "CardPlaced",
    "CardRemoved",
    "InputChanged",
    "RelayChanged",
    "TamperChanged",
    "ButtonChanged",
    "DoorSensorChanged",
    "AuthParams",
    "Card",
    "DeviceInfo",
    "Endpoint",
    "EndpointType",
    "FoundDevice",
    "Inputs",
    "Selection",
    "Status",
    "StatusType",
] + _results


def library_version() -> tuple[int, int]:
    """The loaded library's version as (major, minor)."""
    version = raw.KV_GetVersion()
    return version >> 16, version & 0xFFFF
