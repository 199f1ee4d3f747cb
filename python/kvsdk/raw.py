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

_EP = POINTER(KV_ENDPOINT)
_U8 = c_uint8
_P = POINTER


def _bind(name: str, restype: Any, *argtypes: Any) -> Any:
    function = getattr(library, name)
    function.restype = restype
    function.argtypes = list(argtypes)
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
