"""The packed records of the C interface, field for field as ``kvsdk.h`` declares them.

Every record has 1-byte packing and little-endian fields. Their sizes are checked against the
header's when this module is imported, so a record that drifted from the library is never used.
"""

from __future__ import annotations

import ctypes
import sys
from ctypes import c_char, c_char_p, c_int, c_uint8, c_uint16, c_uint32, c_void_p
from enum import IntEnum

#: The 32-bit result of every ``KV_`` function but ``KV_GetVersion``.
KV_RESULT = c_uint32

#: The application's wake handle given to ``KV_Subscribe``: an eventfd on Linux (negative for
#: none), an event object on Windows (``None`` for none).
KV_WAKE_HANDLE = c_void_p if sys.platform == "win32" else c_int


class KV_ENDPOINT_TYPE(IntEnum):
    """Endpoint type; as a filter argument a bit mask (bit 0 HID, bit 1 serial)."""

    ET_UNKNOWN = 0
    ET_USBHID = 1
    ET_SERIAL = 2


class KV_STAGE(IntEnum):
    """Firmware update stage reported to the progress callback."""

    STAGE_BOOT = 0
    STAGE_WRITE = 1
    STAGE_COMPLETE = 2
    STAGE_COMPLETE_ERROR = 3


class KV_ENDPOINT(ctypes.Structure):
    """Names an endpoint: its type and its address (serial device path or HID serial number)."""

    _pack_ = 1
    _fields_ = [("ENDPOINT_TYPE", c_uint8), ("address", c_char_p)]


class KV_ENDPOINT_INFO(ctypes.Structure):
    """One found endpoint: type, address (at most 63 bytes) and friendly name (at most 127)."""

    _pack_ = 1
    _fields_ = [("ENDPOINT_TYPE", c_uint8), ("address", c_char * 64), ("friendly_name", c_char * 128)]


class KV_DEVICE_INFO(ctypes.Structure):
    """Answer of the get_info request: bus address and three bytes passed through."""

    _pack_ = 1
    _fields_ = [("address", c_uint8), ("info", c_uint8 * 3)]


class KV_DEVICE_INFO_EXT(ctypes.Structure):
    """Reader identity from the extended information request."""

    _pack_ = 1
    _fields_ = [
        ("address", c_uint8),
        ("serial", c_uint32),
        ("firmwareUpdateLock", c_uint8),
        ("device_Type", c_uint8),
        ("firmware", c_uint16),
        ("capabilities", c_uint32),
    ]


class KV_CARD_INFO(ctypes.Structure):
    """Card type code and UID of the card in the field."""

    _pack_ = 1
    _fields_ = [("cardType", c_uint8), ("cardUid", c_uint8 * 8)]


class KV_CARD_MEMORY(ctypes.Structure):
    """A card block: its number (or the profile's block) and its 16 data bytes."""

    _pack_ = 1
    _fields_ = [("profile_block", c_uint8), ("block_data", c_uint8 * 16)]


class KV_CARD_AUTH_PARAMS(ctypes.Structure):
    """Access flags, MIFARE Classic key and MIFARE Plus (AES) key of a block access."""

    _pack_ = 1
    _fields_ = [("asscessFlags", c_uint8), ("classicKey", c_uint8 * 6), ("plusKey", c_uint8 * 16)]


class KV_CODOGRAMM(ctypes.Structure):
    """A codogramm: bit count (0-32) and pattern."""

    _pack_ = 1
    _fields_ = [("bit_count", c_uint8), ("pattern", c_uint32)]


#: Firmware progress: stage (KV_STAGE), current block, total blocks, error (a KV_RESULT).
KV_FIRMWARE_PROGRESS = ctypes.CFUNCTYPE(None, c_int, c_int, c_int, c_int)

#: The sizes ``kvsdk.h`` asserts for its records.
HEADER_SIZES: dict[type[ctypes.Structure], int] = {
    KV_ENDPOINT: 1 + ctypes.sizeof(c_void_p),
    KV_ENDPOINT_INFO: 193,
    KV_DEVICE_INFO: 4,
    KV_DEVICE_INFO_EXT: 13,
    KV_CARD_INFO: 9,
    KV_CARD_MEMORY: 17,
    KV_CARD_AUTH_PARAMS: 23,
    KV_CODOGRAMM: 5,
}

for _record, _size in HEADER_SIZES.items():
    if ctypes.sizeof(_record) != _size:
        raise ImportError(f"{_record.__name__} is {ctypes.sizeof(_record)} bytes, kvsdk.h says {_size}")
