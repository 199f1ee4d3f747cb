"""Device events: typed events, a blocking iterator and an asyncio form over one subscription."""

from __future__ import annotations

import asyncio
import ctypes
import os
import sys
import weakref
from ctypes import byref, c_uint32, c_void_p
from dataclasses import dataclass
from enum import IntFlag
from typing import ClassVar

from . import raw
from .records import KV_ENDPOINT
from .results import EventQueueClosed, Result, check, error_for


class EventType(IntFlag):
    """Event type codes; a subscription mask is any combination of them."""

    CARD_PLACED = 2
    CARD_REMOVED = 4
    RELAY = 8
    TAMPER = 16
    BUTTON = 32
    DOOR_SENSOR = 64
    ALL = 126


@dataclass(frozen=True)
class Event:
    """An event of a type this package does not know."""

    type: int


@dataclass(frozen=True)
class CardPlaced(Event):
    """A card came into the field: its type code and the 7 UID bytes."""

    card_type: int
    uid: bytes


@dataclass(frozen=True)
class CardRemoved(Event):
    """The card left the field."""


@dataclass(frozen=True)
class InputChanged(Event):
    """One of the reader's inputs changed from ``previous`` to ``state``."""

    previous: bool
    state: bool


class RelayChanged(InputChanged):
    """The relay changed."""


class TamperChanged(InputChanged):
    """The tamper contact changed."""


class ButtonChanged(InputChanged):
    """The exit button changed."""


class DoorSensorChanged(InputChanged):
    """The door sensor changed."""


_INPUTS: dict[int, type[InputChanged]] = {
    EventType.RELAY: RelayChanged,
    EventType.TAMPER: TamperChanged,
    EventType.BUTTON: ButtonChanged,
    EventType.DOOR_SENSOR: DoorSensorChanged,
}


def decode_event(code: int, payload: int | None) -> Event:
    """The event of type ``code`` whose payload lies at address ``payload`` (copied at once:
    the library keeps it only until this thread's next poll)."""
    if code == EventType.CARD_PLACED and payload:
        data = ctypes.string_at(payload, 8)
        return CardPlaced(code, data[0], data[1:8])
    if code == EventType.CARD_REMOVED:
        return CardRemoved(code)
    kind = _INPUTS.get(code)
    if kind is not None and payload:
        byte = ctypes.string_at(payload, 1)[0]
        return kind(code, bool(byte & 2), bool(byte & 1))
    return Event(code)


def _milliseconds(timeout: float) -> int:
    """A time-out in seconds as the library's milliseconds (0 to the int32 limit)."""
    if not isinstance(timeout, (int, float)) or isinstance(timeout, bool):
        raise TypeError(f"a time-out is a number of seconds, not {type(timeout).__name__}")
    return max(0, min(int(timeout * 1000), 0x7FFFFFFF))


def _close_resource(handle: int, descriptor: int) -> None:
    raw.KV_CloseResource(handle)
    if descriptor >= 0:
        os.close(descriptor)


class _SubscriptionBase:
    """One ``KV_Subscribe`` handle, closed by :meth:`close`, on leaving a ``with`` block or when
    the object is collected."""

    _NO_WAKE: ClassVar[object] = None if sys.platform == "win32" else -1

    def __init__(self, endpoint: KV_ENDPOINT, address: int, mask: int, wake: object) -> None:
        handle = c_uint32()
        check(raw.KV_Subscribe(byref(handle), endpoint, address, int(mask), wake))
        self.handle = handle.value
        descriptor = wake if isinstance(wake, int) else -1
        self._finalizer = weakref.finalize(self, _close_resource, self.handle, descriptor)

    def close(self) -> None:
        """Ends the subscription; queued events are dropped."""
        self._finalizer()

    @property
    def closed(self) -> bool:
        return not self._finalizer.alive

    def poll(self, timeout: float = 0) -> Event | None:
        """The oldest queued event, waiting up to ``timeout`` seconds for one; None when none
        came. Raises :class:`kvsdk.EventQueueClosed` once the reader was closed."""
        if self.closed:
            raise error_for(Result.KV_EVENT_QUEUE_CLOSED)
        code = c_uint32()
        payload = c_void_p()
        result = raw.KV_PollEvents(self.handle, byref(code), byref(payload), _milliseconds(timeout))
        if result == Result.KV_EVENT_QUEUE_EMPTY:
            return None
        check(result)
        return decode_event(code.value, payload.value)


class Subscription(_SubscriptionBase):
    """Events of one reader as a blocking iterator: each step waits up to ``timeout`` seconds
    (None: without end) and the iteration ends when none came or the reader was closed."""

    def __init__(self, endpoint: KV_ENDPOINT, address: int, mask: int, timeout: float | None) -> None:
        if timeout is not None:
            _milliseconds(timeout)
        super().__init__(endpoint, address, mask, self._NO_WAKE)
        self.timeout = timeout

    def __enter__(self) -> Subscription:
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __iter__(self) -> Subscription:
        return self

    def __next__(self) -> Event:
        # The library waits at most an int32 of milliseconds; "without end" waits in slices.
        while not self.closed:
            try:
                event = self.poll(1.0 if self.timeout is None else self.timeout)
            except EventQueueClosed:
                break
            if event is not None:
                return event
            if self.timeout is not None:
                break
        raise StopIteration


class AsyncSubscription(_SubscriptionBase):
    """Events of one reader for ``async for``: the library signals an eventfd that the running
    event loop watches (``loop.add_reader``), so no thread waits. Linux only."""

    def __init__(self, endpoint: KV_ENDPOINT, address: int, mask: int) -> None:
        if not hasattr(os, "eventfd"):
            raise NotImplementedError("asyncio events need an eventfd (Linux)")
        descriptor = os.eventfd(0, os.EFD_NONBLOCK | os.EFD_CLOEXEC)
        try:
            super().__init__(endpoint, address, mask, descriptor)
        except BaseException:
            os.close(descriptor)
            raise
        self._descriptor = descriptor

    async def __aenter__(self) -> AsyncSubscription:
        return self

    async def __aexit__(self, *exc: object) -> None:
        self.close()

    def __aiter__(self) -> AsyncSubscription:
        return self

    async def __anext__(self) -> Event:
        while not self.closed:
            try:
                event = self.poll(0)
            except EventQueueClosed:
                break
            if event is not None:
                return event
            await self._signalled()
        raise StopAsyncIteration

    async def _signalled(self) -> None:
        loop = asyncio.get_running_loop()
        ready = loop.create_future()

        def wake() -> None:
            if not ready.done():
                ready.set_result(None)

        loop.add_reader(self._descriptor, wake)
        try:
            await ready
        finally:
            loop.remove_reader(self._descriptor)
        try:
            os.eventfd_read(self._descriptor)
        except BlockingIOError:
            pass

