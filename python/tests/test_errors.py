"""Result codes to exceptions: one table over every code, and failures the library reports."""

from __future__ import annotations

import pytest

import kvsdk
from kvsdk import Result
from kvsdk.results import check

TABLE = [
    (Result.KV_FAIL, kvsdk.OperationFailed),
    (Result.KV_NOT_IMPLEMENTED, kvsdk.NotImplementedByLibrary),
    (Result.KV_INVALID_ARGUMENT, kvsdk.InvalidArgument),
    (Result.KV_INVALID_HANDLE, kvsdk.InvalidHandle),
    (Result.KV_WRONG_RESOURCE_TYPE, kvsdk.WrongResourceType),
    (Result.KV_UNSUPPORTED_CONNECTION_TYPE, kvsdk.UnsupportedConnectionType),
    (Result.KV_ADDRESS_TYPE_MISMATCH, kvsdk.AddressTypeMismatch),
    (Result.KV_INVALID_DEVICE_ADDRESS, kvsdk.InvalidDeviceAddress),
    (Result.KV_NOT_SUPPORTED_BY_DEVICE, kvsdk.NotSupportedByDevice),
    (Result.KV_DEVICE_DISCONNECTED, kvsdk.DeviceDisconnected),
    (Result.KV_DEVICE_NOT_RESPONDING, kvsdk.DeviceNotResponding),
    (Result.KV_COMMUNICATION_ERROR, kvsdk.CommunicationError),
    (Result.KV_PROTOCOL_ERROR, kvsdk.ProtocolError),
    (Result.KV_EVENT_QUEUE_EMPTY, kvsdk.EventQueueEmpty),
    (Result.KV_EVENT_QUEUE_CLOSED, kvsdk.EventQueueClosed),
    (Result.KV_NEED_INITIALIZATION, kvsdk.NeedInitialization),
    (Result.KV_UNKNOWN_COMMAND, kvsdk.UnknownCommand),
    (Result.KV_INVALID_COMMAND_PARAMETER, kvsdk.InvalidCommandParameter),
    (Result.KV_INVALID_PIN, kvsdk.InvalidPin),
    (Result.KV_COMMAND_TIMEOUT, kvsdk.CommandTimeout),
    (Result.KV_NO_CARD, kvsdk.NoCard),
    (Result.KV_UNKNOWN_CARD, kvsdk.UnknownCard),
    (Result.KV_INCOMPATIBLE_CARD, kvsdk.IncompatibleCard),
    (Result.KV_CARD_AUTH_ERROR, kvsdk.CardAuthError),
    (Result.KV_WRONG_PROFILE, kvsdk.WrongProfile),
    (Result.KV_CARD_AUTH_DENIED, kvsdk.CardAuthDenied),
    (Result.KV_OPEN_CONNECTION_ERROR, kvsdk.OpenConnectionError),
    (Result.KV_CLOSE_CONNECTION_ERROR, kvsdk.CloseConnectionError),
    (Result.KV_SEND_ERROR, kvsdk.SendError),
    (Result.KV_READ_ERROR, kvsdk.ReadError),
    (Result.KV_CONNECTION_CLOSED, kvsdk.ConnectionClosed),
    (Result.KV_DEVICE_IN_BOOT, kvsdk.DeviceInBoot),
    (Result.KV_FIRMWARE_MISMATCH, kvsdk.FirmwareMismatch),
    (Result.KV_FILE_NOT_FOUND, kvsdk.FileNotFound),
    (Result.KV_FINGERPRINT_NOT_FOUND, kvsdk.FingerprintNotFound),
]


def test_the_table_covers_every_failure_once() -> None:
    assert [code for code, _ in TABLE] == [r for r in Result if r != Result.KV_SUCCESS]
    assert len({cls for _, cls in TABLE}) == len(TABLE)


@pytest.mark.parametrize("code,error", TABLE, ids=[c.name for c, _ in TABLE])
def test_each_result_raises_its_error(code: Result, error: type[kvsdk.KvError]) -> None:
    with pytest.raises(error) as caught:
        check(int(code))
    assert type(caught.value) is error and isinstance(caught.value, kvsdk.KvError)
    assert (caught.value.code, caught.value.name) == (code, code.name)
    assert code.name in str(caught.value)


def test_success_and_unknown_codes() -> None:
    check(0)
    with pytest.raises(kvsdk.KvError) as caught:
        check(99)
    assert type(caught.value) is kvsdk.KvError
    assert (caught.value.code, caught.value.name) == (99, "KV_RESULT 99")


def test_failures_from_the_library(line) -> None:
    with pytest.raises(kvsdk.DeviceNotResponding):
        with kvsdk.Reader(line.path, 3):  # nobody at address 3
            pass
    endpoint = kvsdk.records.KV_ENDPOINT(kvsdk.EndpointType.ET_SERIAL, line.path.encode())
    assert kvsdk.raw.KV_CloseDevice(endpoint, 3) == Result.KV_FAIL, "the failed entry is closed already"
    with pytest.raises(kvsdk.OpenConnectionError):
        kvsdk.Reader("/dev/kvsdk-no-such-port", 0).info()
    with pytest.raises(kvsdk.UnsupportedConnectionType):
        kvsdk.Reader(kvsdk.Endpoint(kvsdk.EndpointType.ET_UNKNOWN, line.path), 0).open()
    with kvsdk.Reader(line.path, 0) as reader:
        with pytest.raises(kvsdk.NoCard):
            reader.iso_rats()
