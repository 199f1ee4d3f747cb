"""Simulated readers for the tests: kvsim_line serves readers at bus addresses 0 and 1 on a
pseudo-terminal and takes commands (a card in the field, the input pins) on its standard input.

KVSDK_LIBRARY and KVSIM_LINE name the library and the simulated line program; by default those
of the source tree's release build.
"""

from __future__ import annotations

import os
import pathlib
import subprocess
import sys
from typing import Iterator

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
RELEASE = ROOT / "build" / "release"
HEADER = ROOT / "Library" / "include" / "kvsdk.h"

os.environ.setdefault("KVSDK_LIBRARY", str(RELEASE / "Library" / "api" / "libkvsdk.so.1"))
sys.path.insert(0, str(ROOT / "python"))

import kvsdk  # noqa: E402


class SimulatedLine:
    """A kvsim_line process: its port path and the commands it takes."""

    def __init__(self, addresses: str = "0,1") -> None:
        program = os.environ.get("KVSIM_LINE", str(RELEASE / "sim" / "reader" / "kvsim_line"))
        self.process = subprocess.Popen(
            [program, "--addresses", addresses],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            text=True,
            bufsize=1,
        )
        assert self.process.stdout is not None
        self.path = self.process.stdout.readline().strip()
        assert self.path.startswith("/dev/"), f"kvsim_line printed '{self.path}'"

    def command(self, line: str) -> None:
        assert self.process.stdin is not None and self.process.stdout is not None
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        assert answer == "ok", f"{line}: {answer}"

    def stop(self) -> None:
        assert self.process.stdin is not None and self.process.stdout is not None
        self.process.stdin.close()  # the simulator stops when its input pipe closes
        self.process.wait(timeout=10)
        self.process.stdout.close()


@pytest.fixture
def line() -> Iterator[SimulatedLine]:
    simulated = SimulatedLine()
    yield simulated
    simulated.stop()


@pytest.fixture
def reader(line: SimulatedLine) -> Iterator[kvsdk.Reader]:
    """The reader at bus address 1, initialised."""
    with kvsdk.Reader(line.path, 1) as opened:
        yield opened
