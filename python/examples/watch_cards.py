#!/usr/bin/env python3
"""Prints the cards put on and taken off a reader, and its input changes, until Ctrl-C (or for
--seconds). The events arrive through asyncio: the library wakes the event loop, no thread waits."""

from __future__ import annotations

import argparse
import asyncio

import kvsdk


async def watch(reader: kvsdk.Reader) -> None:
    async with reader.events(kvsdk.EventType.ALL) as events:
        print("watching", flush=True)
        async for event in events:
            if isinstance(event, kvsdk.CardPlaced):
                print(f"card placed: type {event.card_type}, UID {event.uid.hex().upper()}", flush=True)
            elif isinstance(event, kvsdk.CardRemoved):
                print("card removed", flush=True)
            elif isinstance(event, kvsdk.InputChanged):
                name = type(event).__name__.removesuffix("Changed").lower()
                print(f"{name}: {int(event.previous)} -> {int(event.state)}", flush=True)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("port", help="serial port of the line, or a USB reader's serial number with --usb")
    parser.add_argument("address", type=int, nargs="?", default=0, help="bus address (default 0)")
    parser.add_argument("--usb", action="store_true", help="PORT is a USB reader's serial number")
    parser.add_argument("--seconds", type=float, help="stop after this long")
    args = parser.parse_args()

    endpoint = kvsdk.Endpoint(kvsdk.EndpointType.ET_USBHID, args.port) if args.usb else args.port
    with kvsdk.Reader(endpoint, args.address) as reader:
        try:
            asyncio.run(asyncio.wait_for(watch(reader), args.seconds))
        except (KeyboardInterrupt, asyncio.TimeoutError):
            pass
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
