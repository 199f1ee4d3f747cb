"""Finding reader endpoints and the readers behind them."""

from __future__ import annotations

from ctypes import byref, c_uint32

from . import raw
from .records import KV_DEVICE_INFO_EXT, KV_ENDPOINT_INFO
from .results import check
from .values import DeviceInfo, Endpoint, FoundDevice


def _mask(hid: bool, serial: bool) -> int:
    return (1 if hid else 0) | (2 if serial else 0)


def find_endpoints(hid: bool = True, serial: bool = True) -> list[Endpoint]:
    """USB HID readers and serial ports of this machine, HID first. Opens no port."""
    handle, count = c_uint32(), c_uint32()
    check(raw.KV_FindEndPoints(byref(handle), _mask(hid, serial), byref(count)))
    try:
        found = []
        for index in range(count.value):
            record = KV_ENDPOINT_INFO()
            check(raw.KV_GetFoundEndPointInfo(handle, index, byref(record)))
            found.append(Endpoint.from_record(record))
        return found
    finally:
        raw.KV_CloseResource(handle)


def find_devices(hid: bool = True, serial: bool = True) -> list[FoundDevice]:
    """Every reader that answers on the endpoints: bus addresses 0-3 on a serial line, 0 on USB."""
    handle, count = c_uint32(), c_uint32()
    check(raw.KV_FindDevices(byref(handle), _mask(hid, serial), byref(count)))
    try:
        found = []
        for index in range(count.value):
            endpoint, device = KV_ENDPOINT_INFO(), KV_DEVICE_INFO_EXT()
            check(raw.KV_GetFoundDeviceInfo(handle, index, byref(endpoint), byref(device)))
            found.append(FoundDevice(Endpoint.from_record(endpoint), DeviceInfo.from_record(device)))
        return found
    finally:
        raw.KV_CloseResource(handle)
