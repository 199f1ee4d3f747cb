"""Layer 2: one reader, named by its endpoint and bus address."""

from __future__ import annotations

import ctypes
import os
from contextlib import contextmanager
from ctypes import byref, c_int32, c_uint8, c_uint16
from typing import Callable, Iterator, Union

from . import raw
from .events import AsyncSubscription, EventType, Subscription
from .records import KV_CARD_INFO, KV_CARD_MEMORY, KV_CODOGRAMM, KV_DEVICE_INFO, KV_DEVICE_INFO_EXT, KV_ENDPOINT
from .records import KV_FIRMWARE_PROGRESS, KV_RESULT, KV_STAGE
from .results import check
from .values import AuthParams, Card, DeviceInfo, Endpoint, Selection, Status, StatusType
from .values import checked_byte, checked_bytes

#: Called during a firmware update with the stage, the current block, the number of blocks and,
#: for STAGE_COMPLETE_ERROR, the result code.
Progress = Callable[[KV_STAGE, int, int, int], None]

# Large enough for any answer a reader frame can carry (at most 255 payload bytes).
_ANSWER_SIZE = 256
_BLOCK = range(16, 17)
_TEMPLATE_SIZE = 498

# The status poll is the hot path: its four outputs (type, pins, card record, memory record)
# go to one buffer through a prototype of KV_GetStatus that takes their addresses.
_CARD_AT = 2  # after the status type and pin states bytes
_MEMORY_AT = _CARD_AT + ctypes.sizeof(KV_CARD_INFO)
_UID_AT = _CARD_AT + KV_CARD_INFO.cardUid.offset
_BLOCK_AT = _MEMORY_AT + KV_CARD_MEMORY.block_data.offset
_UID_SIZE = 7  # the bytes of the record's UID field that the reader fills
_StatusOutputs = ctypes.c_char * (_MEMORY_AT + ctypes.sizeof(KV_CARD_MEMORY))
_get_status = ctypes.CFUNCTYPE(KV_RESULT, ctypes.POINTER(KV_ENDPOINT), c_uint8, *[ctypes.c_void_p] * 4)(
    ("KV_GetStatus", raw.library)
)
_STATUS_TYPES = {int(t): t for t in StatusType}
_STATUS_TYPES.update({n: StatusType.OTHER for n in range(256) if n not in _STATUS_TYPES})


class Settings:
    """The reader's settings blocks (32 bytes each, bank 0 the settings, bank 1 the profile
    slots). Writes take effect with :meth:`commit`, after :meth:`unlock` with the PIN."""

    def __init__(self, reader: Reader) -> None:
        self._reader = reader

    def unlock(self, pin: int) -> None:
        """Opens the settings for writing; :class:`kvsdk.InvalidPin` for a wrong PIN."""
        r = self._reader
        check(raw.KV_UnlockSettigns(r._endpoint, r.address, checked_byte("pin", pin, 0xFFFF)))

    def commit(self, pin: int) -> None:
        """Makes the written blocks take effect (the connection is closed afterwards)."""
        r = self._reader
        check(raw.KV_CommitSettings(r._endpoint, r.address, checked_byte("pin", pin, 0xFFFF)))

    def read_block(self, bank: int, block: int) -> bytes:
        """The 32 bytes of a settings block."""
        r = self._reader
        buffer = ctypes.create_string_buffer(32)
        check(raw.KV_ReadSettingsBlock(r._endpoint, r.address, checked_byte("bank", bank),
                                       checked_byte("block", block, 0xFFFF), buffer, 32))
        return buffer.raw

    def write_block(self, bank: int, block: int, data: bytes) -> None:
        """Writes a settings block: 1-32 bytes, zero-padded to 32 by the library."""
        r = self._reader
        data = checked_bytes("data", data, range(1, 33))
        check(raw.KV_WriteSettingsBlock(r._endpoint, r.address, checked_byte("bank", bank),
                                        checked_byte("block", block, 0xFFFF), data, len(data)))

    @contextmanager
    def unlocked(self, pin: int) -> Iterator[Settings]:
        """Unlocks, yields, and commits when the block ends without an exception."""
        self.unlock(pin)
        yield self
        self.commit(pin)


class Reader:
    """One reader: ``Reader(endpoint, address)`` where ``endpoint`` is an :class:`Endpoint` or
    a serial port's path and ``address`` the bus address (0-3 on a serial line, 0 on USB).

    As a context manager it initialises the reader (key exchange) on entry and closes it on
    exit; :meth:`open` and :meth:`close` do the same by hand. Every method raises a
    :class:`kvsdk.KvError` subclass when the library reports a failure, and TypeError or
    ValueError for an argument of the wrong type or size before the library is called.
    """

    def __init__(self, endpoint: Union[Endpoint, str], address: int = 0) -> None:
        if isinstance(endpoint, str):
            endpoint = Endpoint.serial(endpoint)
        if not isinstance(endpoint, Endpoint):
            raise TypeError(f"endpoint must be an Endpoint or a port path, not {type(endpoint).__name__}")
        if not isinstance(endpoint.address, str):
            raise TypeError(f"an endpoint address is a str, not {type(endpoint.address).__name__}")
        self.endpoint = endpoint
        self.address = checked_byte("address", address, endpoint.max_address)
        # The record holds a pointer to these bytes: they live as long as the reader.
        self._address_bytes = endpoint.address.encode("utf-8")
        if b"\0" in self._address_bytes:
            raise ValueError("an endpoint address holds no NUL character")
        self._endpoint = KV_ENDPOINT(checked_byte("endpoint type", endpoint.type), self._address_bytes)
        self.settings = Settings(self)

    def __repr__(self) -> str:
        return f"Reader({self.endpoint.address!r}, {self.address})"

    # ---- Life cycle --------------------------------------------------------------------

    def open(self) -> Reader:
        """Creates the reader's entry if needed and runs the key exchange (``KV_InitDevice``);
        also what a reader needs again after a firmware update."""
        check(raw.KV_InitDevice(self._endpoint, self.address))
        return self

    def close(self) -> None:
        """Forgets the reader (``KV_CloseDevice``); the port closes with its last reader. A reader
        the library does not know (never opened, or closed already) is left as it is."""
        raw.KV_CloseDevice(self._endpoint, self.address)

    def __enter__(self) -> Reader:
        try:
            return self.open()
        except BaseException:
            # A failed key exchange still made the library's entry and opened the port.
            self.close()
            raise

    def __exit__(self, *exc: object) -> None:
        self.close()

    # ---- Identity and state ------------------------------------------------------------

    def info(self) -> DeviceInfo:
        """The reader's identity (extended information); needs no initialisation."""
        record = KV_DEVICE_INFO_EXT()
        check(raw.KV_GetInfoExt(self._endpoint, self.address, byref(record)))
        return DeviceInfo.from_record(record)

    def basic_info(self) -> bytes:
        """The three bytes of the get_info answer, passed through."""
        record = KV_DEVICE_INFO()
        check(raw.KV_GetInfo(self._endpoint, self.address, byref(record)))
        return bytes(record.info)

    def status(self) -> Status:
        """Current card and input state."""
        buffer = _StatusOutputs()
        at = ctypes.addressof(buffer)
        check(_get_status(self._endpoint, self.address, at, at + 1, at + _CARD_AT, at + _MEMORY_AT))
        b = buffer.raw
        status_type = _STATUS_TYPES[b[0]]
        if status_type < StatusType.CARD:
            return Status(status_type, b[1])
        seen = Card(b[_CARD_AT], b[_UID_AT : _UID_AT + _UID_SIZE])
        if status_type == StatusType.CARD:
            return Status(status_type, b[1], seen)
        data = b[_BLOCK_AT : _BLOCK_AT + KV_CARD_MEMORY.block_data.size] if status_type == StatusType.MEMORY else None
        return Status(status_type, b[1], seen, b[_MEMORY_AT], data)

    def isolate(self) -> None:
        """Keeps the event listener's polls away from the reader (for a card sequence)."""
        check(raw.KV_IsolateDevice(self._endpoint, self.address))

    def reset_isolation(self) -> None:
        """Lets the event listener poll the reader again."""
        check(raw.KV_ResetIsolation(self._endpoint, self.address))

    # ---- Outputs and codogramms --------------------------------------------------------

    def set_outputs(self, v1: int, v2: int, v3: int) -> None:
        """Sets the control outputs; the three bytes are passed to the reader as given."""
        check(raw.KV_SetControlOutputState(self._endpoint, self.address, checked_byte("v1", v1),
                                           checked_byte("v2", v2), checked_byte("v3", v3)))

    def start_codogramm(self, p1: int, p2: int, p3: int, p4: int, p5: int) -> None:
        """Starts a codogramm; the five bytes are passed to the reader as given."""
        values = [checked_byte(f"p{n}", v) for n, v in enumerate((p1, p2, p3, p4, p5), 1)]
        check(raw.KV_StartCodogramm(self._endpoint, self.address, *values))

    def write_codogramm(self, number: int, bit_count: int, pattern: int) -> None:
        """Stores codogramm ``number`` (1 and up): ``bit_count`` (0-32) bits of ``pattern``."""
        record = KV_CODOGRAMM(checked_byte("bit_count", bit_count, 32), checked_byte("pattern", pattern, 0xFFFFFFFF))
        check(raw.KV_WriteCodogramm(self._endpoint, self.address, checked_byte("number", number), byref(record)))

    # ---- Profiles ----------------------------------------------------------------------

    def set_cards_mask(self, mask: int) -> None:
        """Which card technologies the reader accepts."""
        check(raw.KV_SetCardsMask(self._endpoint, self.address, checked_byte("mask", mask)))

    def clear_profiles(self) -> None:
        """Forgets every stored card profile."""
        check(raw.KV_ClearProfiles(self._endpoint, self.address))

    def write_profile(self, profile: int, block: int, auth: AuthParams) -> None:
        """Stores profile ``profile``: the card block to read and the keys to read it with."""
        record = _auth_record(auth)
        check(raw.KV_WriteProfile(self._endpoint, self.address, checked_byte("profile", profile),
                                  checked_byte("block", block), byref(record)))

    # ---- Cards -------------------------------------------------------------------------

    def get_card(self) -> bytes | None:
        """The card code of the simple poll; None when no card is there."""
        status, length = c_uint8(), c_int32()
        buffer = ctypes.create_string_buffer(_ANSWER_SIZE)
        check(raw.KV_GetCard(self._endpoint, self.address, byref(status), buffer, _ANSWER_SIZE, byref(length)))
        return None if status.value == StatusType.NO_CARD else buffer.raw[: min(length.value, _ANSWER_SIZE)]

    def reset_field(self) -> None:
        """Switches the RF field off and on: the card forgets its selection and authentication."""
        check(raw.KV_ResetField(self._endpoint, self.address))

    def iso_ras(self) -> Selection:
        """ISO/IEC 14443 request and select: SAK, ATQA and the 10 UID bytes of the answer."""
        sak, atqa = c_uint16(), c_uint16()
        uid = ctypes.create_string_buffer(10)
        check(raw.KV_Iso_Ras(self._endpoint, self.address, byref(sak), byref(atqa), uid, 10))
        return Selection(sak.value, atqa.value, uid.raw)

    def iso_rats(self) -> bytes:
        """The card's answer to select (RATS)."""
        buffer, length = ctypes.create_string_buffer(_ANSWER_SIZE), c_int32()
        check(raw.KV_Iso_Rats(self._endpoint, self.address, buffer, _ANSWER_SIZE, byref(length)))
        return buffer.raw[: length.value]

    def iso_exchange(self, command: bytes) -> bytes:
        """Sends an ISO/IEC 14443-4 command (1-255 bytes) and returns the card's response."""
        command = checked_bytes("command", command, range(1, 256))
        buffer, length = ctypes.create_string_buffer(_ANSWER_SIZE), c_int32()
        check(raw.KV_Iso_Exchange(self._endpoint, self.address, command, len(command), buffer,
                                  _ANSWER_SIZE, byref(length)))
        return buffer.raw[: length.value]

    def iso_auth(self, key_number: int, key: bytes) -> None:
        """MIFARE Plus AES authentication with key ``key_number`` (1-16 key bytes, zero-padded)."""
        key = checked_bytes("key", key, range(1, 17))
        check(raw.KV_Iso_Auth(self._endpoint, self.address, checked_byte("key_number", key_number, 0xFFFF),
                              key, len(key)))

    def mf_authorize_classic(self, block: int, key: bytes, key_b: bool = False) -> None:
        """MIFARE Classic authentication of ``block``'s sector with a 6-byte key A (or B)."""
        key = checked_bytes("key", key, range(6, 7))
        check(raw.KV_MF_AuthorizeClassic(self._endpoint, self.address, checked_byte("block", block),
                                         1 if key_b else 0, key))

    def mf_read_block(self, block: int, flags: int = 0) -> bytes:
        """The 16 bytes of an authenticated block (flags 0 after Classic, 2 after AES)."""
        buffer = ctypes.create_string_buffer(16)
        check(raw.KV_MF_ReadBlock(self._endpoint, self.address, checked_byte("block", block),
                                  checked_byte("flags", flags), buffer, 16))
        return buffer.raw

    def mf_write_block(self, block: int, data: bytes, flags: int = 0) -> None:
        """Writes 16 bytes to an authenticated block."""
        data = checked_bytes("data", data, _BLOCK)
        check(raw.KV_MF_WriteBlock(self._endpoint, self.address, checked_byte("block", block),
                                   checked_byte("flags", flags), data, 16))

    def write_block(self, block: int, data: bytes) -> None:
        """Writes 16 bytes to a card block with the keys of the reader's stored profile."""
        record = _memory_record(block, data)
        check(raw.KV_WriteBlock(self._endpoint, self.address, byref(record)))

    def read_block_direct(self, block: int, auth: AuthParams) -> bytes:
        """Reads a card block with the keys given (16 zero bytes when the reader answered
        for another block)."""
        record = KV_CARD_MEMORY(checked_byte("block", block))
        params = _auth_record(auth)
        check(raw.KV_ReadBlockDirect(self._endpoint, self.address, byref(record), byref(params)))
        return bytes(record.block_data)

    def write_block_direct(self, block: int, data: bytes, auth: AuthParams) -> None:
        """Writes 16 bytes to a card block with the keys given."""
        record, params = _memory_record(block, data), _auth_record(auth)
        check(raw.KV_WriteBlockDirect(self._endpoint, self.address, byref(record), byref(params)))

    # ---- Events ------------------------------------------------------------------------

    def subscribe(self, mask: int = EventType.ALL, timeout: float | None = None) -> Subscription:
        """Events of the types in ``mask`` as a blocking iterator; each step waits up to
        ``timeout`` seconds (None: without end). The reader must be open."""
        return Subscription(self._endpoint, self.address, checked_byte("mask", mask, 0xFFFFFFFF), timeout)

    def events(self, mask: int = EventType.ALL) -> AsyncSubscription:
        """Events of the types in ``mask`` for ``async for``, woken through the event loop."""
        return AsyncSubscription(self._endpoint, self.address, checked_byte("mask", mask, 0xFFFFFFFF))

    # ---- Firmware and fingerprints -----------------------------------------------------

    def update_firmware(self, path: Union[str, os.PathLike[str]], progress: Progress | None = None) -> None:
        """Loads the image file through the reader's boot loader, blocking meanwhile; calls
        ``progress`` at the start, every 50 blocks and at the end. The reader is left in boot
        mode: :meth:`open` it again afterwards. An exception raised by ``progress`` is raised
        again when the update has ended."""
        encoded = _path(path)
        raised: list[BaseException] = []

        def report(stage: int, current: int, total: int, error: int) -> None:
            if progress is None or raised:
                return
            try:
                progress(KV_STAGE(stage), current, total, error)
            except BaseException as exc:  # a callback must not unwind through C
                raised.append(exc)

        callback = KV_FIRMWARE_PROGRESS(report)
        result = raw.KV_UpdateFirmware(self._endpoint, self.address, encoded, callback)
        if raised:
            raise raised[0]
        check(result)

    def fp_enroll(self) -> None:
        """Starts an enrolment into the fingerprint module's RAM and waits for its answer."""
        check(raw.KV_FP_EnrollAndStoreRam(self._endpoint, self.address))

    def fp_read_template(self) -> bytes:
        """The enrolled 498-byte fingerprint template."""
        buffer = ctypes.create_string_buffer(_TEMPLATE_SIZE)
        check(raw.KV_FP_ReadEnroll(self._endpoint, self.address, buffer, _TEMPLATE_SIZE))
        return buffer.raw

    def fp_read_template_to_file(self, path: Union[str, os.PathLike[str]]) -> None:
        """Writes the enrolled template to the file at ``path`` (owner only, replaced whole)."""
        check(raw.KV_FP_ReadEnrollToFile(self._endpoint, self.address, _path(path)))


def _path(path: Union[str, os.PathLike[str]]) -> bytes:
    encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError("a path holds no NUL character")
    return encoded


def _auth_record(auth: AuthParams) -> ctypes.Structure:
    if not isinstance(auth, AuthParams):
        raise TypeError(f"auth must be AuthParams, not {type(auth).__name__}")
    return auth.to_record()


def _memory_record(block: int, data: bytes) -> KV_CARD_MEMORY:
    record = KV_CARD_MEMORY(checked_byte("block", block))
    ctypes.memmove(record.block_data, checked_bytes("data", data, _BLOCK), 16)
    return record
