#!/usr/bin/env python3
"""Lists the readers of this machine: every USB reader and every reader on a serial line, with
its identity. Ports that discovery does not list (a simulator's pseudo-terminal) are probed with
--port PATH."""

from __future__ import annotations

import argparse

import kvsdk


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port", action="append", default=[], help="also probe this serial port")
    args = parser.parse_args()

    found = kvsdk.find_devices()
    for path in args.port:
        for address in range(4):
            try:
                info = kvsdk.Reader(path, address).info()
            except kvsdk.KvError:
                continue
            found.append(kvsdk.FoundDevice(kvsdk.Endpoint.serial(path), info))
    for device in found:
        kind = "usb" if device.endpoint.type == kvsdk.EndpointType.ET_USBHID else "serial"
        info = device.info
        print(f"{kind} {device.endpoint.address} address {info.address}: serial {info.serial_text}, "
              f"model {info.device_type}, firmware {info.firmware_version}")
    print(f"{len(found)} reader(s)")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
