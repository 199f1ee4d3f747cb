"""Bad inputs give a Python exception before the library is called, or a result code from it,
never a crash: None, wrong types, values out of range, buffers too small or too large."""

from __future__ import annotations

import ctypes

import pytest

import kvsdk
from kvsdk import AuthParams, raw

KEY = b"\xff" * 6

# (what, call on an open reader, the exception)
LAYER2 = [
    ("endpoint None", lambda r: kvsdk.Reader(None, 0), TypeError),
    ("endpoint int", lambda r: kvsdk.Reader(5, 0), TypeError),
    ("endpoint with NUL", lambda r: kvsdk.Reader("/dev/tty\0S0", 0), ValueError),
    ("endpoint type beyond a byte", lambda r: kvsdk.Reader(kvsdk.Endpoint(258, r.endpoint.address), 0), ValueError),
    ("endpoint address None", lambda r: kvsdk.Reader(kvsdk.Endpoint(kvsdk.EndpointType.ET_SERIAL, None), 0),
     TypeError),
    ("address too high", lambda r: kvsdk.Reader(r.endpoint, 4), ValueError),
    ("address on USB", lambda r: kvsdk.Reader(kvsdk.Endpoint(kvsdk.EndpointType.ET_USBHID, "0A1B"), 1), ValueError),
    ("address str", lambda r: kvsdk.Reader(r.endpoint, "1"), TypeError),
    ("address bool", lambda r: kvsdk.Reader(r.endpoint, True), TypeError),
    ("PIN None", lambda r: r.settings.unlock(None), TypeError),
    ("PIN above 16 bits", lambda r: r.settings.commit(0x10000), ValueError),
    ("settings block empty", lambda r: r.settings.write_block(0, 1, b""), ValueError),
    ("settings block too large", lambda r: r.settings.write_block(0, 1, bytes(33)), ValueError),
    ("settings data str", lambda r: r.settings.write_block(0, 1, "abc"), TypeError),
    ("bank negative", lambda r: r.settings.read_block(-1, 0), ValueError),
    ("output above a byte", lambda r: r.set_outputs(256, 0, 0), ValueError),
    ("output float", lambda r: r.set_outputs(1.0, 0, 0), TypeError),
    ("codogramm of 33 bits", lambda r: r.write_codogramm(1, 33, 0), ValueError),
    ("codogramm pattern above 32 bits", lambda r: r.write_codogramm(1, 8, 1 << 32), ValueError),
    ("mask str", lambda r: r.set_cards_mask("all"), TypeError),
    ("profile keys None", lambda r: r.write_profile(0, 4, None), TypeError),
    ("classic key too small", lambda r: r.read_block_direct(4, AuthParams(0, b"\x01" * 5)), ValueError),
    ("plus key too small", lambda r: r.write_block_direct(4, bytes(16), AuthParams(0, KEY, b"\x01" * 15)), ValueError),
    ("block data too small", lambda r: r.mf_write_block(4, bytes(15)), ValueError),
    ("block data None", lambda r: r.mf_write_block(4, None), TypeError),
    ("profile block data too large", lambda r: r.write_block(4, bytes(17)), ValueError),
    ("classic key None", lambda r: r.mf_authorize_classic(4, None), TypeError),
    ("classic key too small", lambda r: r.mf_authorize_classic(4, KEY[:5]), ValueError),
    ("AES key empty", lambda r: r.iso_auth(0x9003, b""), ValueError),
    ("AES key too large", lambda r: r.iso_auth(0x9003, bytes(17)), ValueError),
    ("ISO command empty", lambda r: r.iso_exchange(b""), ValueError),
    ("ISO command beyond a frame", lambda r: r.iso_exchange(bytes(256)), ValueError),
    ("firmware path None", lambda r: r.update_firmware(None), TypeError),
    ("firmware path with NUL", lambda r: r.update_firmware("image\0.bin"), ValueError),
    ("template path int", lambda r: r.fp_read_template_to_file(3), TypeError),
    ("event mask None", lambda r: r.subscribe(None), TypeError),
    ("event time-out str", lambda r: r.subscribe(timeout="1"), TypeError),
]


@pytest.mark.parametrize("call,error", [c[1:] for c in LAYER2], ids=[c[0] for c in LAYER2])
def test_layer2_refuses_bad_inputs(reader: kvsdk.Reader, call, error) -> None:
    with pytest.raises(error):
        call(reader)
    assert reader.basic_info() == bytes([0x11, 0x22, 0x33]), "the reader still works"


def test_layer1_refuses_wrong_types_and_reports_null_pointers(line) -> None:
    with pytest.raises(ctypes.ArgumentError):
        raw.KV_InitDevice(line.path, 1)
    with pytest.raises(ctypes.ArgumentError):
        raw.KV_UnlockSettigns(None, 0, "1234")
    endpoint = kvsdk.records.KV_ENDPOINT(2, line.path.encode())
    with pytest.raises(TypeError):
        raw.KV_InitDevice(endpoint)
    assert raw.KV_InitDevice(None, 1) == kvsdk.Result.KV_INVALID_ARGUMENT
    assert raw.KV_InitDevice(endpoint, 1) == kvsdk.Result.KV_SUCCESS
    try:
        # Null outputs are skipped; a null buffer with a size, and sizes below what is needed,
        # are refused or cut by the library.
        assert raw.KV_GetStatus(endpoint, 1, None, None, None, None) == kvsdk.Result.KV_SUCCESS
        assert raw.KV_ReadSettingsBlock(endpoint, 1, 0, 0, None, 32) == kvsdk.Result.KV_SUCCESS
        small = ctypes.create_string_buffer(3)
        assert raw.KV_ReadSettingsBlock(endpoint, 1, 0, 0, small, 3) == kvsdk.Result.KV_SUCCESS
        assert raw.KV_MF_WriteBlock(endpoint, 1, 4, 0, bytes(15), 15) == kvsdk.Result.KV_FAIL
        assert raw.KV_MF_WriteBlock(endpoint, 1, 4, 0, None, 16) == kvsdk.Result.KV_FAIL
        assert raw.KV_WriteCodogramm(endpoint, 1, 1, None) == kvsdk.Result.KV_FAIL
        assert raw.KV_UpdateFirmware(endpoint, 1, None, kvsdk.records.KV_FIRMWARE_PROGRESS()) == \
            kvsdk.Result.KV_FILE_NOT_FOUND
    finally:
        raw.KV_CloseDevice(endpoint, 1)
