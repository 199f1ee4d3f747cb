"""The values layer 2 hands out and takes: endpoints, reader identity, status, keys."""

from __future__ import annotations

import ctypes
from dataclasses import dataclass, field
from enum import IntEnum
from typing import NamedTuple

from .records import KV_CARD_AUTH_PARAMS, KV_DEVICE_INFO_EXT, KV_ENDPOINT_INFO, KV_ENDPOINT_TYPE

EndpointType = KV_ENDPOINT_TYPE


def checked_byte(name: str, value: object, high: int = 0xFF) -> int:
    """``value`` as an integer 0..high; TypeError or ValueError otherwise (never truncated)."""
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError(f"{name} must be an int, not {type(value).__name__}")
    if not 0 <= value <= high:
        raise ValueError(f"{name} must be 0-{high}, not {value}")
    return value


def checked_bytes(name: str, value: object, sizes: range) -> bytes:
    """``value`` as bytes whose length lies in ``sizes``; TypeError or ValueError otherwise."""
    if not isinstance(value, (bytes, bytearray, memoryview)):
        raise TypeError(f"{name} must be bytes, not {type(value).__name__}")
    data = bytes(value)
    if len(data) not in sizes:
        raise ValueError(f"{name} must be {sizes.start}-{sizes.stop - 1} bytes, not {len(data)}")
    return data


@dataclass(frozen=True)
class Endpoint:
    """A place readers are attached: a USB HID reader (address: its serial-number string) or a
    serial port with an RS-485 line (address: the port's device path)."""

    type: EndpointType
    address: str
    friendly_name: str = ""

    @classmethod
    def serial(cls, path: str) -> Endpoint:
        """The serial port at ``path``, such as ``/dev/ttyUSB0`` or ``COM3``."""
        return cls(EndpointType.ET_SERIAL, path)

    @classmethod
    def from_record(cls, record: KV_ENDPOINT_INFO) -> Endpoint:
        return cls(
            EndpointType(record.ENDPOINT_TYPE),
            record.address.decode("utf-8", "replace"),
            record.friendly_name.decode("utf-8", "replace"),
        )

    @property
    def max_address(self) -> int:
        """Highest bus address behind the endpoint: 3 on a serial line, 0 on USB."""
        return 3 if self.type == EndpointType.ET_SERIAL else 0


@dataclass(frozen=True)
class DeviceInfo:
    """Reader identity from the extended information request."""

    address: int
    serial: int
    firmware_update_lock: int
    device_type: int
    firmware: int
    capabilities: int

    @classmethod
    def from_record(cls, record: KV_DEVICE_INFO_EXT) -> DeviceInfo:
        return cls(
            record.address,
            record.serial,
            record.firmwareUpdateLock,
            record.device_Type,
            record.firmware,
            record.capabilities,
        )

    @property
    def firmware_version(self) -> str:
        """Firmware version as the program shows it: high byte, a point, low byte."""
        return f"{self.firmware >> 8}.{self.firmware & 0xFF}"

    @property
    def serial_text(self) -> str:
        """Serial number as 8 hexadecimal digits."""
        return f"{self.serial:08X}"


@dataclass(frozen=True)
class FoundDevice:
    """A reader found by :func:`kvsdk.find_devices`: where it is and who it is."""

    endpoint: Endpoint
    info: DeviceInfo


class StatusType(IntEnum):
    """What the status poll says about the field: the length of the reader's answer."""

    OTHER = 0
    NO_CARD = 1
    CARD = 9
    MEMORY_ACCESS_FAILED = 10
    MEMORY = 26


# Card, Inputs and Status are named tuples: a status poll makes them on the hot path.
class Card(NamedTuple):
    """A card in the field: its type code and the 7 UID bytes the reader reports."""

    type: int
    uid: bytes


class Inputs(NamedTuple):
    """The reader's four inputs, decoded from the pin states byte."""

    tamper: bool
    relay: bool
    door_sensor: bool
    button: bool

    @classmethod
    def from_pins(cls, pins: int) -> Inputs:
        return cls(bool(pins & 1), not pins & 2, not pins & 4, not pins & 8)


class Status(NamedTuple):
    """Current card and input state. ``card`` is None without a card; ``block`` and ``data``
    are the profile's card block and, when the reader could read it, its 16 bytes."""

    type: StatusType
    pins: int
    card: Card | None = None
    block: int | None = None
    data: bytes | None = None

    @property
    def inputs(self) -> Inputs:
        return Inputs.from_pins(self.pins)


@dataclass(frozen=True)
class AuthParams:
    """Authorisation parameters of a direct block access or a profile: access flags, MIFARE
    Classic key (6 bytes) and MIFARE Plus AES key (16 bytes), passed to the reader as given."""

    flags: int = 0
    classic_key: bytes = field(default=b"\xff" * 6)
    plus_key: bytes = field(default=b"\xff" * 16)

    def to_record(self) -> KV_CARD_AUTH_PARAMS:
        record = KV_CARD_AUTH_PARAMS()
        record.asscessFlags = checked_byte("flags", self.flags)
        ctypes.memmove(record.classicKey, checked_bytes("classic_key", self.classic_key, range(6, 7)), 6)
        ctypes.memmove(record.plusKey, checked_bytes("plus_key", self.plus_key, range(16, 17)), 16)
        return record


@dataclass(frozen=True)
class Selection:
    """The card's answer to ISO/IEC 14443 activation: SAK, ATQA and up to 10 UID bytes."""

    sak: int
    atqa: int
    uid: bytes
