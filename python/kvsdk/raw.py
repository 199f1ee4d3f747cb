"""Layer 1: the 43 ``KV_`` functions of libkvsdk exactly as ``kvsdk.h`` declares them.

Each name is the library's function with its argument and result types set, so ctypes refuses
an argument of the wrong type. Results are returned as they come (compare with
:class:`kvsdk.Result`); nothing is checked. Buffers the library writes into must be writable
ctypes objects (``ctypes.create_string_buffer``) at least as large as the size passed with them:
the library writes that many bytes.
"""

from __future__ import annotations

from ctypes import POINTER, c_char_p, c_int32, c_uint8, c_uint16, c_uint32, c_void_p
from typing import Any

from ._library import load_library
from .records import (
    KV_CARD_AUTH_PARAMS,
    KV_CARD_INFO,
    KV_CARD_MEMORY,
    KV_CODOGRAMM,
    KV_DEVICE_INFO,
    KV_DEVICE_INFO_EXT,
    KV_ENDPOINT,
    KV_ENDPOINT_INFO,
    KV_FIRMWARE_PROGRESS,
    KV_RESULT,
    KV_WAKE_HANDLE,
)

library = load_library()

# What each function does, in the header's terms (shown by help()).
_DOCS = {
    "KV_InitializeLib": "() Does nothing; always KV_SUCCESS. The library's tables live from load to unload.",
    "KV_Uninitialize": '() Does nothing; always KV_SUCCESS.',
    "KV_GetVersion": '() Library version: major in the high 16 bits, minor in the low 16 bits (0x00010003).',
    "KV_CloseResource": '(handle) Frees a list or subscription. KV_SUCCESS, or KV_FAIL for a handle not in use.',
    "KV_FindEndPoints": '(handle*, type_mask, count*) Lists reader endpoints selected by type_mask (bit 0 HID, bit 1 serial), HID first.',
    "KV_GetFoundEndPointInfo": '(handle, index, _KV_ENDPOINT_INFO*) Copies entry index of a KV_FindEndPoints list.',
    "KV_FindDevices": '(handle*, type_mask, count*) Probes every endpoint of type_mask for readers (bus addresses 0-3 on serial, 0 on HID).',
    "KV_GetFoundDeviceInfo": '(handle, index, _KV_ENDPOINT_INFO*, _KV_DEVICE_INFO_EXT*) Copies entry index of a KV_FindDevices list.',
    "KV_InitDevice": "(endpoint*, address) Creates the reader's entry if needed and runs the key exchange.",
    "KV_CloseDevice": '(endpoint*, address) Forgets the reader; the port closes with its last reader. KV_FAIL when unknown.',
    "KV_GetInfo": '(endpoint*, address, _KV_DEVICE_INFO*) The three bytes of the get_info answer.',
    "KV_GetInfoExt": "(endpoint*, address, _KV_DEVICE_INFO_EXT*) Reads the reader's identity; needs no initialisation.",
    "KV_GetStatus": '(endpoint*, address, status_type*, pin_states*, _KV_CARD_INFO*, _KV_CARD_MEMORY*) Current card and input state; every output may be null.',
    "KV_IsolateDevice": "(endpoint*, address) Keeps the event listener's polls away from the reader.",
    "KV_ResetIsolation": '(endpoint*, address) Lets the event listener poll the reader again.',
    "KV_SetControlOutputState": '(endpoint*, address, v1, v2, v3) Sets the control outputs; the bytes are passed through.',
    "KV_StartCodogramm": '(endpoint*, address, p1, p2, p3, p4, p5) Starts a codogramm; the bytes are passed through.',
    "KV_WriteCodogramm": '(endpoint*, address, number, _KV_CODOGRAMM*) Stores a codogramm (bit count 0-32, pattern).',
    "KV_SetCardsMask": '(endpoint*, address, card_mask) Which card technologies the reader accepts.',
    "KV_ClearProfiles": '(endpoint*, address) Forgets every stored card profile.',
    "KV_WriteProfile": '(endpoint*, address, profile_num, block_num, _KV_CARD_AUTH_PARAMS*) Stores a card profile.',
    "KV_UnlockSettigns": '(endpoint*, address, pin) Opens the settings for writing (the name is spelled so).',
    "KV_CommitSettings": '(endpoint*, address, pin) Makes the written settings blocks take effect.',
    "KV_ReadSettingsBlock": '(endpoint*, address, bank, block, buffer, size) Copies min(size, 32) bytes of a settings block.',
    "KV_WriteSettingsBlock": '(endpoint*, address, bank, block, data, size) Writes a settings block, zero-padded to 32 bytes.',
    "KV_GetCard": '(endpoint*, address, status*, buffer, size, length*) The card code of the simple poll (status 1: no card, 9: a code).',
    "KV_ResetField": '(endpoint*, address) Switches the RF field off and on.',
    "KV_Iso_Rats": "(endpoint*, address, buffer, size, length*) The card's answer to select.",
    "KV_Iso_Ras": '(endpoint*, address, sak*, atqa*, uid, size) ISO/IEC 14443 request and select.',
    "KV_Iso_Exchange": '(endpoint*, address, command, command_length, response, response_size, response_length*) Exchanges an ISO/IEC 14443-4 command.',
    "KV_Iso_Auth": '(endpoint*, address, key_number, key, key_length) MIFARE Plus AES authentication (key zero-padded to 16 bytes).',
    "KV_MF_AuthorizeClassic": '(endpoint*, address, block, key_type, key6) MIFARE Classic authentication (key type 0: A, 1: B).',
    "KV_MF_ReadBlock": '(endpoint*, address, block, flags, buffer, size) Reads an authenticated block (16 bytes).',
    "KV_MF_WriteBlock": '(endpoint*, address, block, flags, data, size) Writes an authenticated block (size at least 16).',
    "KV_WriteBlock": '(endpoint*, address, _KV_CARD_MEMORY*) Writes a card block with the keys of the stored profile.',
    "KV_ReadBlockDirect": '(endpoint*, address, _KV_CARD_MEMORY*, _KV_CARD_AUTH_PARAMS*) Reads a card block with the keys given.',
    "KV_WriteBlockDirect": '(endpoint*, address, _KV_CARD_MEMORY*, _KV_CARD_AUTH_PARAMS*) Writes a card block with the keys given.',
    "KV_Subscribe": '(handle*, endpoint*, address, mask, wake) Subscribes to the events of an initialised reader; wake is signalled when an event is queued.',
    "KV_PollEvents": '(handle, type*, payload**, timeout_ms) Takes the oldest queued event, waiting up to timeout_ms for one.',
    "KV_UpdateFirmware": '(endpoint*, address, firmware_path, callback) Loads the image file through the boot loader; the reader is left in boot mode.',
    "KV_FP_EnrollAndStoreRam": "(endpoint*, address) Starts an enrolment into the fingerprint module's RAM.",
    "KV_FP_ReadEnroll": '(endpoint*, address, buffer, size) Reads the enrolled 498-byte template.',
    "KV_FP_ReadEnrollToFile": '(endpoint*, address, path) Writes the enrolled template to the file at path (mode 0600).',
}

_EP = POINTER(KV_ENDPOINT)
_U8 = c_uint8
_P = POINTER


def _bind(name: str, restype: Any, *argtypes: Any) -> Any:
    function = getattr(library, name)
    function.restype = restype
    function.argtypes = list(argtypes)
    function.__doc__ = f"{name}{_DOCS[name]}"
    return function


# Library and resources.
KV_InitializeLib = _bind("KV_InitializeLib", KV_RESULT)
KV_Uninitialize = _bind("KV_Uninitialize", KV_RESULT)
KV_GetVersion = _bind("KV_GetVersion", c_uint32)
KV_CloseResource = _bind("KV_CloseResource", KV_RESULT, c_uint32)

# Discovery.
KV_FindEndPoints = _bind("KV_FindEndPoints", KV_RESULT, _P(c_uint32), _U8, _P(c_uint32))
KV_GetFoundEndPointInfo = _bind("KV_GetFoundEndPointInfo", KV_RESULT, c_uint32, c_uint32, _P(KV_ENDPOINT_INFO))
KV_FindDevices = _bind("KV_FindDevices", KV_RESULT, _P(c_uint32), _U8, _P(c_uint32))
KV_GetFoundDeviceInfo = _bind(
    "KV_GetFoundDeviceInfo", KV_RESULT, c_uint32, c_uint32, _P(KV_ENDPOINT_INFO), _P(KV_DEVICE_INFO_EXT)
)

# Devices.
KV_InitDevice = _bind("KV_InitDevice", KV_RESULT, _EP, _U8)
KV_CloseDevice = _bind("KV_CloseDevice", KV_RESULT, _EP, _U8)
KV_GetInfo = _bind("KV_GetInfo", KV_RESULT, _EP, _U8, _P(KV_DEVICE_INFO))
KV_GetInfoExt = _bind("KV_GetInfoExt", KV_RESULT, _EP, _U8, _P(KV_DEVICE_INFO_EXT))
KV_GetStatus = _bind("KV_GetStatus", KV_RESULT, _EP, _U8, _P(c_uint8), _P(c_uint8), _P(KV_CARD_INFO), _P(KV_CARD_MEMORY))
KV_IsolateDevice = _bind("KV_IsolateDevice", KV_RESULT, _EP, _U8)
KV_ResetIsolation = _bind("KV_ResetIsolation", KV_RESULT, _EP, _U8)
KV_SetControlOutputState = _bind("KV_SetControlOutputState", KV_RESULT, _EP, _U8, _U8, _U8, _U8)
KV_StartCodogramm = _bind("KV_StartCodogramm", KV_RESULT, _EP, _U8, _U8, _U8, _U8, _U8, _U8)
KV_WriteCodogramm = _bind("KV_WriteCodogramm", KV_RESULT, _EP, _U8, _U8, _P(KV_CODOGRAMM))

# Settings and profiles.
KV_SetCardsMask = _bind("KV_SetCardsMask", KV_RESULT, _EP, _U8, _U8)
KV_ClearProfiles = _bind("KV_ClearProfiles", KV_RESULT, _EP, _U8)
KV_WriteProfile = _bind("KV_WriteProfile", KV_RESULT, _EP, _U8, _U8, _U8, _P(KV_CARD_AUTH_PARAMS))
KV_UnlockSettigns = _bind("KV_UnlockSettigns", KV_RESULT, _EP, _U8, c_uint16)
KV_CommitSettings = _bind("KV_CommitSettings", KV_RESULT, _EP, _U8, c_uint16)
KV_ReadSettingsBlock = _bind("KV_ReadSettingsBlock", KV_RESULT, _EP, _U8, _U8, c_uint16, c_void_p, c_int32)
KV_WriteSettingsBlock = _bind("KV_WriteSettingsBlock", KV_RESULT, _EP, _U8, _U8, c_uint16, c_void_p, c_int32)

# Cards.
KV_GetCard = _bind("KV_GetCard", KV_RESULT, _EP, _U8, _P(c_uint8), c_void_p, c_int32, _P(c_int32))
KV_ResetField = _bind("KV_ResetField", KV_RESULT, _EP, _U8)
KV_Iso_Rats = _bind("KV_Iso_Rats", KV_RESULT, _EP, _U8, c_void_p, c_int32, _P(c_int32))
KV_Iso_Ras = _bind("KV_Iso_Ras", KV_RESULT, _EP, _U8, _P(c_uint16), _P(c_uint16), c_void_p, c_int32)
KV_Iso_Exchange = _bind(
    "KV_Iso_Exchange", KV_RESULT, _EP, _U8, c_void_p, c_int32, c_void_p, c_int32, _P(c_int32)
)
KV_Iso_Auth = _bind("KV_Iso_Auth", KV_RESULT, _EP, _U8, c_uint16, c_void_p, c_int32)
KV_MF_AuthorizeClassic = _bind("KV_MF_AuthorizeClassic", KV_RESULT, _EP, _U8, _U8, _U8, c_void_p)
KV_MF_ReadBlock = _bind("KV_MF_ReadBlock", KV_RESULT, _EP, _U8, _U8, _U8, c_void_p, c_int32)
KV_MF_WriteBlock = _bind("KV_MF_WriteBlock", KV_RESULT, _EP, _U8, _U8, _U8, c_void_p, c_int32)
KV_WriteBlock = _bind("KV_WriteBlock", KV_RESULT, _EP, _U8, _P(KV_CARD_MEMORY))
KV_ReadBlockDirect = _bind("KV_ReadBlockDirect", KV_RESULT, _EP, _U8, _P(KV_CARD_MEMORY), _P(KV_CARD_AUTH_PARAMS))
KV_WriteBlockDirect = _bind("KV_WriteBlockDirect", KV_RESULT, _EP, _U8, _P(KV_CARD_MEMORY), _P(KV_CARD_AUTH_PARAMS))

# Events.
KV_Subscribe = _bind("KV_Subscribe", KV_RESULT, _P(c_uint32), _EP, _U8, c_uint32, KV_WAKE_HANDLE)
KV_PollEvents = _bind("KV_PollEvents", KV_RESULT, c_uint32, _P(c_uint32), _P(c_void_p), c_int32)

# Firmware and fingerprints.
KV_UpdateFirmware = _bind("KV_UpdateFirmware", KV_RESULT, _EP, _U8, c_char_p, KV_FIRMWARE_PROGRESS)
KV_FP_EnrollAndStoreRam = _bind("KV_FP_EnrollAndStoreRam", KV_RESULT, _EP, _U8)
KV_FP_ReadEnroll = _bind("KV_FP_ReadEnroll", KV_RESULT, _EP, _U8, c_void_p, c_int32)
KV_FP_ReadEnrollToFile = _bind("KV_FP_ReadEnrollToFile", KV_RESULT, _EP, _U8, c_char_p)

#: Every bound function by name, in the header's order.
FUNCTIONS: dict[str, Any] = {
    name: value for name, value in globals().items() if isinstance(value, library._FuncPtr)
}
