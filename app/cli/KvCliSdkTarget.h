// A command's target as libkvsdk names it: endpoint type, endpoint address, bus address.
#pragma once

#include "KvCliTarget.h"
#include "KvReaderApiType.h"

#include <QByteArray>

struct TKvCliSdkTarget {
    TKV_ENDPOINT_TYPE type = ET_USBHID;
    QByteArray address;
    std::uint8_t device = 0;
};

// False for a face terminal, which libkvsdk does not reach.
bool KvCliSdkTargetOf(const TKvCliTarget& target, TKvCliSdkTarget& sdk, QString& error);
