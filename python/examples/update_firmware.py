#!/usr/bin/env python3
"""Loads a firmware image into a reader through its boot loader, with a progress bar."""

from __future__ import annotations

import argparse
import sys

import kvsdk

WIDTH = 40


def show(stage: kvsdk.Stage, current: int, total: int, error: int) -> None:
    # The final report counts the block the boot loader would ask for next: one past the end
    # of an image that fills its last block.
    current = min(current, total)
    done = current * WIDTH // total if total else 0
    label = {kvsdk.Stage.STAGE_BOOT: "boot loader", kvsdk.Stage.STAGE_WRITE: "writing",
             kvsdk.Stage.STAGE_COMPLETE: "done", kvsdk.Stage.STAGE_COMPLETE_ERROR: "failed"}[stage]
    sys.stderr.write(f"\r[{'#' * done}{'.' * (WIDTH - done)}] {current}/{total} blocks, {label}")
    if stage in (kvsdk.Stage.STAGE_COMPLETE, kvsdk.Stage.STAGE_COMPLETE_ERROR):
        sys.stderr.write("\n")
    sys.stderr.flush()


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("port", help="serial port of the line, or a USB reader's serial number with --usb")
    parser.add_argument("address", type=int, help="bus address")
    parser.add_argument("image", help="firmware image file")
    parser.add_argument("--usb", action="store_true", help="PORT is a USB reader's serial number")
    args = parser.parse_args()

    endpoint = kvsdk.Endpoint(kvsdk.EndpointType.ET_USBHID, args.port) if args.usb else args.port
    with kvsdk.Reader(endpoint, args.address) as reader:
        try:
            reader.update_firmware(args.image, progress=show)
            reader.open()  # out of boot mode: the new firmware runs
            print(f"firmware {reader.info().firmware_version}")
        except kvsdk.KvError as error:
            print(f"update failed: {error}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
