"""Events through the blocking iterator and through asyncio, from a card placed and removed and
the inputs changed on a simulated reader."""

from __future__ import annotations

import asyncio

import pytest

import kvsdk
from kvsdk import CardPlaced, CardRemoved, EventType, RelayChanged, TamperChanged

UID = bytes.fromhex("04A1B2C3D4E5F6")


def test_iterator_gets_card_and_input_events(line, reader: kvsdk.Reader) -> None:
    with reader.subscribe(EventType.ALL, timeout=2.0) as events:
        assert events.poll(0.4) is None, "the first poll only records the inputs"
        line.command(f"card 1 classic-1k {UID.hex()}")
        assert next(events) == CardPlaced(EventType.CARD_PLACED, 9, UID)
        line.command("card 1 none")
        assert next(events) == CardRemoved(EventType.CARD_REMOVED)
        line.command("pins 1 1")  # pin bit 0 set: tamper on
        assert next(events) == TamperChanged(EventType.TAMPER, False, True)
        line.command("pins 1 3")  # pin bit 1 set: relay off
        assert next(events) == RelayChanged(EventType.RELAY, True, False)
        assert events.poll(0.4) is None, "one event per change"
    assert events.closed


def test_iterator_ends_after_its_timeout_and_honours_the_mask(line, reader: kvsdk.Reader) -> None:
    with reader.subscribe(EventType.CARD_REMOVED, timeout=0.5) as events:
        line.command("card 1 classic-1k")
        assert list(events) == [], "card placed is not in the mask"
        line.command("card 1 none")
        assert [type(e) for e in events] == [CardRemoved]


def test_closing_the_reader_ends_the_iteration(line) -> None:
    reader = kvsdk.Reader(line.path, 1).open()
    events = reader.subscribe(timeout=None)
    reader.close()
    assert list(events) == []
    with pytest.raises(kvsdk.EventQueueClosed):
        events.poll()


def test_asyncio_events_wake_through_the_loop(line, reader: kvsdk.Reader, monkeypatch) -> None:
    polls = []
    poll = kvsdk.raw.KV_PollEvents
    monkeypatch.setattr(kvsdk.raw, "KV_PollEvents", lambda *args: polls.append(args[-1]) or poll(*args))

    async def watch() -> list[kvsdk.Event]:
        got = []
        async with reader.events(EventType.CARD_PLACED | EventType.CARD_REMOVED) as events:
            await asyncio.sleep(0.3)
            loop = asyncio.get_running_loop()
            await loop.run_in_executor(None, line.command, f"card 1 classic-1k {UID.hex()}")
            got.append(await asyncio.wait_for(events.__anext__(), 3))
            await loop.run_in_executor(None, line.command, "card 1 none")
            async for event in events:
                got.append(event)
                break
        return got

    assert asyncio.run(asyncio.wait_for(watch(), 10)) == [
        CardPlaced(EventType.CARD_PLACED, 9, UID),
        CardRemoved(EventType.CARD_REMOVED),
    ]
    # Woken by the eventfd, not by polling: a look before each wait and one after each wake-up,
    # none of them waiting in the library.
    assert set(polls) == {0} and len(polls) <= 6, polls
