"""A firmware update through the simulated boot loader, with progress."""

from __future__ import annotations

import pytest

import kvsdk
from kvsdk import Stage


def test_update_reports_progress_and_leaves_boot_mode_to_open(line, reader: kvsdk.Reader, tmp_path) -> None:
    image = tmp_path / "image.bin"
    image.write_bytes(bytes((n * 13 + 5) & 0xFF for n in range(32 * 100 + 10)))  # 101 blocks
    seen = []
    reader.update_firmware(image, progress=lambda *report: seen.append(report))
    assert seen[0] == (Stage.STAGE_BOOT, 0, 101, 0)
    assert seen[1:3] == [(Stage.STAGE_WRITE, 50, 101, 0), (Stage.STAGE_WRITE, 100, 101, 0)]
    assert seen[-1][0] == Stage.STAGE_COMPLETE and seen[-1][2:] == (101, 0)
    with pytest.raises(kvsdk.NeedInitialization):
        reader.status()
    reader.open()
    assert reader.status().type == kvsdk.StatusType.NO_CARD


def test_a_refused_image_calls_nothing(reader: kvsdk.Reader, tmp_path) -> None:
    seen = []
    with pytest.raises(kvsdk.FileNotFound):
        reader.update_firmware(tmp_path / "missing.bin", progress=lambda *report: seen.append(report))
    with pytest.raises(kvsdk.FileNotFound):
        reader.update_firmware(tmp_path, progress=lambda *report: seen.append(report))
    assert seen == []
    assert reader.basic_info() == bytes([0x11, 0x22, 0x33]), "the reader was not touched"


def test_an_exception_in_the_callback_reaches_the_caller(reader: kvsdk.Reader, tmp_path) -> None:
    image = tmp_path / "image.bin"
    image.write_bytes(b"\x01" * 40)

    def refuse(*report: object) -> None:
        raise RuntimeError("progress bar broke")

    with pytest.raises(RuntimeError, match="progress bar broke"):
        reader.update_firmware(image, progress=refuse)
