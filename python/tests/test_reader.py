"""Every layer-2 call on its main path, against simulated readers on a pseudo-terminal."""

from __future__ import annotations

import pytest

import kvsdk
from kvsdk import AuthParams, StatusType

TRANSPORT_KEY = b"\xff" * 6
DATA = bytes(range(0x40, 0x50))


def test_discovery_lists_endpoints_without_opening_them() -> None:
    # The simulated line is a pseudo-terminal, which discovery does not list as a port; what the
    # machine has must still come back well formed, HID readers first.
    assert kvsdk.find_endpoints(hid=False, serial=False) == []
    assert kvsdk.find_devices(hid=False, serial=False) == []
    found = kvsdk.find_endpoints()
    types = [endpoint.type for endpoint in found]
    assert types == sorted(types)
    assert all(t in (kvsdk.EndpointType.ET_USBHID, kvsdk.EndpointType.ET_SERIAL) for t in types)
    assert all(endpoint.address for endpoint in kvsdk.find_endpoints(hid=False))


def test_identity_and_status(line, reader: kvsdk.Reader) -> None:
    info = reader.info()
    assert (info.address, info.serial, info.device_type, info.firmware_version) == (1, 0x00A1B2C4, 8, "3.15")
    assert kvsdk.Reader(line.path, 0).info().serial == 0x00A1B2C3, "needs no initialisation"
    assert reader.basic_info() == bytes([0x11, 0x22, 0x33])

    assert reader.status() == kvsdk.Status(StatusType.NO_CARD, 0)
    line.command("card 1 classic-1k 04A1B2C3D4E5F6")
    line.command("pins 1 1")
    status = reader.status()
    assert status.type == StatusType.CARD
    assert status.card == kvsdk.Card(9, bytes.fromhex("04A1B2C3D4E5F6"))
    assert status.inputs == kvsdk.Inputs(tamper=True, relay=True, door_sensor=True, button=True)


def test_settings_are_unlocked_written_and_committed(reader: kvsdk.Reader) -> None:
    first = reader.settings.read_block(0, 0)
    assert len(first) == 32 and first[3] == 1, "the default-settings mark reads as set"
    pin = first[5] | first[6] << 8
    with pytest.raises(kvsdk.InvalidPin):
        reader.settings.unlock(pin ^ 0xFFFF)
    with reader.settings.unlocked(pin) as settings:
        settings.write_block(0, 1, b"\x5a" * 10)
    assert reader.settings.read_block(0, 1) == b"\x5a" * 10 + bytes(22)


def test_profiles_make_the_status_poll_read_the_card(line, reader: kvsdk.Reader) -> None:
    line.command("card 1 classic-1k")
    reader.set_cards_mask(0xFF)
    reader.clear_profiles()
    reader.write_profile(0, 4, AuthParams(0, TRANSPORT_KEY))
    reader.write_block(4, DATA)
    status = reader.status()
    assert (status.type, status.block, status.data) == (StatusType.MEMORY, 4, DATA)
    with pytest.raises(kvsdk.KvError):
        reader.write_profile(9, 4, AuthParams())


def test_outputs_codogramms_and_isolation(reader: kvsdk.Reader) -> None:
    reader.set_outputs(1, 2, 3)
    reader.write_codogramm(1, 12, 0xABC)
    reader.start_codogramm(1, 2, 3, 4, 5)
    with pytest.raises(kvsdk.OperationFailed):
        reader.write_codogramm(200, 8, 1)
    reader.isolate()
    assert reader.status().type == StatusType.NO_CARD, "an isolated reader still answers"
    reader.reset_isolation()
    assert reader.basic_info() == bytes([0x11, 0x22, 0x33])


def test_mifare_classic_blocks(line, reader: kvsdk.Reader) -> None:
    line.command("card 1 classic-1k")
    assert reader.get_card() == bytes.fromhex("091A2B3C4D000000"), "type and UID"
    assert reader.iso_ras().uid[:4] == bytes.fromhex("1A2B3C4D")
    reader.mf_authorize_classic(4, TRANSPORT_KEY)
    reader.mf_write_block(4, DATA)
    assert reader.mf_read_block(4) == DATA
    auth = AuthParams(0, TRANSPORT_KEY)
    reader.write_block_direct(5, DATA[::-1], auth)
    assert reader.read_block_direct(5, auth) == DATA[::-1]
    with pytest.raises(kvsdk.CardAuthError):
        reader.read_block_direct(6, AuthParams(0, b"\x01" * 6))
    reader.reset_field()
    line.command("card 1 none")
    assert reader.get_card() is None
    with pytest.raises(kvsdk.NoCard):
        reader.mf_read_block(4)


def test_mifare_plus_over_iso_14443_4(line, reader: kvsdk.Reader) -> None:
    line.command("card 1 plus-4k")
    selection = reader.iso_ras()
    assert selection.uid[:4] == bytes.fromhex("1A2B3C4D")
    assert reader.iso_rats()[-3:] == bytes.fromhex("01BCD6")
    assert reader.iso_exchange(b"\xaa") == b"\x0b", "commit perso refused at level 1"
    reader.iso_auth(0x9003, b"\xff" * 16)  # to security level 3
    assert reader.status().card.type == 13


def test_fingerprint_template(reader: kvsdk.Reader, tmp_path) -> None:
    reader.fp_enroll()
    template = reader.fp_read_template()
    assert len(template) == 498
    target = tmp_path / "finger.bin"
    reader.fp_read_template_to_file(target)
    assert target.read_bytes() == template
    assert target.stat().st_mode & 0o777 == 0o600


def test_closing_forgets_the_reader(line) -> None:
    reader = kvsdk.Reader(line.path, 1)
    with pytest.raises(kvsdk.NeedInitialization):
        reader.status()
    with reader:
        reader.status()
    with pytest.raises(kvsdk.NeedInitialization):
        reader.status()
