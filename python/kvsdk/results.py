"""Result codes of libkvsdk and the exceptions that carry them."""

from __future__ import annotations

from enum import IntEnum


class Result(IntEnum):
    """``KV_RESULT``: the result of every ``KV_`` function but ``KV_GetVersion``."""

    KV_SUCCESS = 0
    KV_FAIL = 1
    KV_NOT_IMPLEMENTED = 2
    KV_INVALID_ARGUMENT = 3
    KV_INVALID_HANDLE = 4
    KV_WRONG_RESOURCE_TYPE = 5
    KV_UNSUPPORTED_CONNECTION_TYPE = 6
    KV_ADDRESS_TYPE_MISMATCH = 7
    KV_INVALID_DEVICE_ADDRESS = 8
    KV_NOT_SUPPORTED_BY_DEVICE = 9
    KV_DEVICE_DISCONNECTED = 10
    KV_DEVICE_NOT_RESPONDING = 11
    KV_COMMUNICATION_ERROR = 12
    KV_PROTOCOL_ERROR = 13
    KV_EVENT_QUEUE_EMPTY = 14
    KV_EVENT_QUEUE_CLOSED = 15
    KV_NEED_INITIALIZATION = 16
    KV_UNKNOWN_COMMAND = 17
    KV_INVALID_COMMAND_PARAMETER = 18
    KV_INVALID_PIN = 19
    KV_COMMAND_TIMEOUT = 20
    KV_NO_CARD = 21
    KV_UNKNOWN_CARD = 22
    KV_INCOMPATIBLE_CARD = 23
    KV_CARD_AUTH_ERROR = 24
    KV_WRONG_PROFILE = 25
    KV_CARD_AUTH_DENIED = 26
    KV_OPEN_CONNECTION_ERROR = 27
    KV_CLOSE_CONNECTION_ERROR = 28
    KV_SEND_ERROR = 29
    KV_READ_ERROR = 30
    KV_CONNECTION_CLOSED = 31
    KV_DEVICE_IN_BOOT = 32
    KV_FIRMWARE_MISMATCH = 33
    KV_FILE_NOT_FOUND = 34
    KV_FINGERPRINT_NOT_FOUND = 35


class KvError(Exception):
    """A ``KV_`` function failed. ``code`` is its result, ``name`` the result's name.

    The subclass tells the result; a code this package does not know gives a plain KvError.
    """

    code: int
    name: str

    def __init__(self, code: int, meaning: str = "unknown result") -> None:
        self.code = code
        self.name = Result(code).name if code in Result._value2member_map_ else f"KV_RESULT {code}"
        super().__init__(f"{self.name} ({code}): {meaning}")


class OperationFailed(KvError):
    """The operation failed."""


class NotImplementedByLibrary(KvError):
    """Functionality not implemented."""


class InvalidArgument(KvError):
    """An argument is invalid (null endpoint)."""


class InvalidHandle(KvError):
    """The resource handle is invalid or closed."""


class WrongResourceType(KvError):
    """The handle names a resource of another kind."""


class UnsupportedConnectionType(KvError):
    """Connection type not supported."""


class AddressTypeMismatch(KvError):
    """Connection address does not match the connection type."""


class InvalidDeviceAddress(KvError):
    """Device address not valid for the connection type."""


class NotSupportedByDevice(KvError):
    """Functionality not supported by the device."""


class DeviceDisconnected(KvError):
    """Device disconnected during the exchange."""


class DeviceNotResponding(KvError):
    """Device not responding."""


class CommunicationError(KvError):
    """Error communicating with the device."""


class ProtocolError(KvError):
    """Error processing incoming protocol messages."""


class EventQueueEmpty(KvError):
    """The event queue is empty."""


class EventQueueClosed(KvError):
    """The event queue is closed or destroyed."""


class NeedInitialization(KvError):
    """The device needs initialisation."""


class UnknownCommand(KvError):
    """No such command, or not supported by the device."""


class InvalidCommandParameter(KvError):
    """A command parameter is not valid."""


class InvalidPin(KvError):
    """Wrong settings PIN."""


class CommandTimeout(KvError):
    """The device timed out waiting for the command."""


class NoCard(KvError):
    """No card on the reader."""


class UnknownCard(KvError):
    """The device could not recognise the card."""


class IncompatibleCard(KvError):
    """The card is not compatible with the operation."""


class CardAuthError(KvError):
    """Card authorisation error."""


class WrongProfile(KvError):
    """The profile is wrong."""


class CardAuthDenied(KvError):
    """Card authorisation does not pass."""


class OpenConnectionError(KvError):
    """Error opening the connection."""


class CloseConnectionError(KvError):
    """Error closing the connection."""


class SendError(KvError):
    """Error sending data."""


class ReadError(KvError):
    """Error reading data."""


class ConnectionClosed(KvError):
    """Operation stopped, connection closed."""


class DeviceInBoot(KvError):
    """The device is in its boot loader."""


class FirmwareMismatch(KvError):
    """The firmware does not fit the device."""


class FileNotFound(KvError):
    """File not found."""


class FingerprintNotFound(KvError):
    """Fingerprint not found."""


#: The exception class of every result but success, by code.
ERROR_CLASSES: dict[int, type[KvError]] = {
    Result.KV_FAIL: OperationFailed,
    Result.KV_NOT_IMPLEMENTED: NotImplementedByLibrary,
    Result.KV_INVALID_ARGUMENT: InvalidArgument,
    Result.KV_INVALID_HANDLE: InvalidHandle,
    Result.KV_WRONG_RESOURCE_TYPE: WrongResourceType,
    Result.KV_UNSUPPORTED_CONNECTION_TYPE: UnsupportedConnectionType,
    Result.KV_ADDRESS_TYPE_MISMATCH: AddressTypeMismatch,
    Result.KV_INVALID_DEVICE_ADDRESS: InvalidDeviceAddress,
    Result.KV_NOT_SUPPORTED_BY_DEVICE: NotSupportedByDevice,
    Result.KV_DEVICE_DISCONNECTED: DeviceDisconnected,
    Result.KV_DEVICE_NOT_RESPONDING: DeviceNotResponding,
    Result.KV_COMMUNICATION_ERROR: CommunicationError,
    Result.KV_PROTOCOL_ERROR: ProtocolError,
    Result.KV_EVENT_QUEUE_EMPTY: EventQueueEmpty,
    Result.KV_EVENT_QUEUE_CLOSED: EventQueueClosed,
    Result.KV_NEED_INITIALIZATION: NeedInitialization,
    Result.KV_UNKNOWN_COMMAND: UnknownCommand,
    Result.KV_INVALID_COMMAND_PARAMETER: InvalidCommandParameter,
    Result.KV_INVALID_PIN: InvalidPin,
    Result.KV_COMMAND_TIMEOUT: CommandTimeout,
    Result.KV_NO_CARD: NoCard,
    Result.KV_UNKNOWN_CARD: UnknownCard,
    Result.KV_INCOMPATIBLE_CARD: IncompatibleCard,
    Result.KV_CARD_AUTH_ERROR: CardAuthError,
    Result.KV_WRONG_PROFILE: WrongProfile,
    Result.KV_CARD_AUTH_DENIED: CardAuthDenied,
    Result.KV_OPEN_CONNECTION_ERROR: OpenConnectionError,
    Result.KV_CLOSE_CONNECTION_ERROR: CloseConnectionError,
    Result.KV_SEND_ERROR: SendError,
    Result.KV_READ_ERROR: ReadError,
    Result.KV_CONNECTION_CLOSED: ConnectionClosed,
    Result.KV_DEVICE_IN_BOOT: DeviceInBoot,
    Result.KV_FIRMWARE_MISMATCH: FirmwareMismatch,
    Result.KV_FILE_NOT_FOUND: FileNotFound,
    Result.KV_FINGERPRINT_NOT_FOUND: FingerprintNotFound,
}


def error_for(code: int) -> KvError:
    """The exception for a failed result ``code`` (not 0)."""
    cls = ERROR_CLASSES.get(code)
    if cls is None:
        return KvError(code)
    return cls(code, (cls.__doc__ or "").rstrip(".").lower())


def check(code: int) -> None:
    """Raises the exception for ``code`` unless it is ``KV_SUCCESS``."""
    if code:
        raise error_for(code)


__all__ = ["Result", "KvError", "ERROR_CLASSES", "error_for", "check"] + [c.__name__ for c in ERROR_CLASSES.values()]
