"""The example scripts, run as an integrator would run them, against the simulated line."""

from __future__ import annotations

import os
import subprocess
import sys

from conftest import ROOT

EXAMPLES = ROOT / "python" / "examples"


def run(script: str, *args: str, timeout: float = 30) -> subprocess.Popen:
    env = dict(os.environ, PYTHONPATH=str(ROOT / "python"))
    return subprocess.Popen([sys.executable, str(EXAMPLES / script), *args], env=env, text=True,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def test_list_readers(line) -> None:
    out, _ = run("list_readers.py", "--port", line.path).communicate(timeout=30)
    assert f"serial {line.path} address 0: serial 00A1B2C3, model 8, firmware 3.15" in out
    assert f"serial {line.path} address 1: serial 00A1B2C4, model 8, firmware 3.15" in out


def test_watch_cards(line) -> None:
    watcher = run("watch_cards.py", line.path, "1", "--seconds", "4")
    assert watcher.stdout is not None and watcher.stdout.readline() == "watching\n"
    line.command("card 1 classic-1k")
    assert watcher.stdout.readline() == "card placed: type 9, UID 1A2B3C4D000000\n"
    line.command("card 1 none")
    assert watcher.stdout.readline() == "card removed\n"
    out, _ = watcher.communicate(timeout=10)
    assert (watcher.returncode, out) == (0, "")


def test_update_firmware(line, tmp_path) -> None:
    image = tmp_path / "image.bin"
    image.write_bytes(bytes(32 * 60))
    out, err = run("update_firmware.py", line.path, "1", str(image)).communicate(timeout=60)
    assert "50/60 blocks, writing" in err and err.endswith("60/60 blocks, done\n")
    assert out == "firmware 3.15\n"
