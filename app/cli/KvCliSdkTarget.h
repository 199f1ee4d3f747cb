// A command's target as libkvsdk names it: endpoint type, endpoint address, bus address.
#pragma once

#include "KvCliContext.h"
#include "KvCliTarget.h"
#include "KvReaderApiType.h"

#include <QByteArray>

struct TKvCliSdkTarget {
    TKV_ENDPOINT_TYPE type = ET_USBHID;
    QByteArray address;
    std::uint8_t device = 0;
};

// KvCliOk, or the status with `error` set: a usage error for a face terminal, which libkvsdk
// does not reach; a failure for a USB device path with no reader behind it.
int KvCliSdkTargetOf(const TKvCliTarget& target, TKvCliSdkTarget& sdk, QString& error);
