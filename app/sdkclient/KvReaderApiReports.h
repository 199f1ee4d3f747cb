// Text reports of the facade for other software: device information, endpoint lists and
// card readings, as JSON (every value a string, members in a fixed order, no whitespace)
// or as an indented XML document.
#pragma once

#include <cstdint>

#include <QString>

#include "KvReaderApiType.h"

QString DeviceReport(TStrOutFormat format, const TKV_DEVICE_INFO_EXT& info);
QString EndpointReport(TStrOutFormat format, const TKV_LIST_ENDPOINT_INFO& list);
// The full card report; `uidCode` is the UID as a card number.
QString CardReport(TStrOutFormat format, TKV_STATUS_TYPE status, std::uint8_t pinStates,
                   const TKV_CARD_INFO& card, const TKV_CARD_MEMORY& memory, const QString& uidCode);
