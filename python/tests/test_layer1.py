"""Layer 1 against the C header: every function with its parameters, the records' sizes and
field offsets, and the result codes."""

from __future__ import annotations

import ctypes
import re

import pytest

import kvsdk
from kvsdk import raw, records
from conftest import HEADER

HEADER_TEXT = HEADER.read_text()


def declared_functions() -> dict[str, int]:
    """Each KV_ function of the header with its number of parameters."""
    found = {}
    for name, params in re.findall(r"KV_API \w+ KV_CALL (KV_\w+)\(([^)]*)\);", HEADER_TEXT):
        params = " ".join(params.split())
        found[name] = 0 if params == "void" else params.count(",") + 1
    return found


def test_every_header_function_is_bound_with_its_parameters() -> None:
    declared = declared_functions()
    assert len(declared) == 43
    assert set(raw.FUNCTIONS) == set(declared)
    for name, count in declared.items():
        assert len(raw.FUNCTIONS[name].argtypes) == count, name
        documented = raw.FUNCTIONS[name].__doc__.split(")")[0].split("(")[1]
        assert (documented.count(",") + 1 if documented else 0) == count, name


def test_result_codes_are_the_headers() -> None:
    defined = {name: int(value) for name, value in re.findall(r"#define (KV_\w+) (\d+)u", HEADER_TEXT)}
    assert {r.name: r.value for r in kvsdk.Result} == defined


@pytest.mark.parametrize("record", list(records.HEADER_SIZES))
def test_records_have_the_sizes_the_header_asserts(record: type[ctypes.Structure]) -> None:
    c_name = "_" + record.__name__
    asserted = re.search(rf"sizeof\({c_name}\) == ([^,]+),", HEADER_TEXT)
    assert asserted is not None, c_name
    expected = asserted.group(1).strip()
    size = 1 + ctypes.sizeof(ctypes.c_void_p) if expected == "1 + sizeof(const char*)" else int(expected)
    assert ctypes.sizeof(record) == size


# Field offsets of the records as the interface lays them out, little-endian.
OFFSETS = [
    (records.KV_ENDPOINT_INFO, {"ENDPOINT_TYPE": 0, "address": 1, "friendly_name": 65}),
    (records.KV_DEVICE_INFO_EXT, {"address": 0, "serial": 1, "firmwareUpdateLock": 5, "device_Type": 6,
                                  "firmware": 7, "capabilities": 9}),
    (records.KV_CARD_INFO, {"cardType": 0, "cardUid": 1}),
    (records.KV_CARD_MEMORY, {"profile_block": 0, "block_data": 1}),
    (records.KV_CARD_AUTH_PARAMS, {"asscessFlags": 0, "classicKey": 1, "plusKey": 7}),
    (records.KV_CODOGRAMM, {"bit_count": 0, "pattern": 1}),
    (records.KV_DEVICE_INFO, {"address": 0, "info": 1}),
]


@pytest.mark.parametrize("record,offsets", OFFSETS, ids=[r.__name__ for r, _ in OFFSETS])
def test_records_round_trip_their_bytes(record: type[ctypes.Structure], offsets: dict[str, int]) -> None:
    assert {name: getattr(record, name).offset for name in offsets} == offsets
    wire = bytes((n * 37 + 11) & 0xFF for n in range(ctypes.sizeof(record)))
    assert bytes(record.from_buffer_copy(wire)) == wire


def test_a_record_reads_little_endian_fields() -> None:
    info = records.KV_DEVICE_INFO_EXT.from_buffer_copy(bytes.fromhex("01 C3B2A100 02 0F 0F03 1F000000"))
    identity = kvsdk.DeviceInfo.from_record(info)
    assert identity == kvsdk.DeviceInfo(1, 0x00A1B2C3, 2, 15, 0x030F, 0x1F)
    assert (identity.serial_text, identity.firmware_version) == ("00A1B2C3", "3.15")


def test_library_calls_without_a_device() -> None:
    assert kvsdk.library_version() == (1, 3)
    assert raw.KV_InitializeLib() == kvsdk.Result.KV_SUCCESS
    assert raw.KV_CloseResource(0x1234) == kvsdk.Result.KV_FAIL
    assert raw.KV_PollEvents(0, None, None, 0) == kvsdk.Result.KV_INVALID_HANDLE
    assert raw.KV_GetStatus(None, 0, None, None, None, None) == kvsdk.Result.KV_INVALID_ARGUMENT
