// The step of every command that reaches its reader through libkvsdk: the target as libkvsdk
// names it (endpoint type, endpoint address, bus address), and the library loaded.
#pragma once

#include "KvCliArgs.h"
#include "KvCliContext.h"
#include "KvCliTarget.h"
#include "KvReaderApiType.h"

#include <QByteArray>

#include <memory>

class TKvReaderBase;

struct TKvCliSdkTarget {
    TKV_ENDPOINT_TYPE type = ET_USBHID;
    QByteArray address;
    std::uint8_t device = 0;
};

struct TKvCliSdk {
    std::unique_ptr<TKvReaderBase> sdk; // null after the reason was printed
    int status = KvCliOk;               // the exit status when `sdk` is null
    TKvCliTarget target;
    TKvCliSdkTarget at;
};

// libkvsdk loaded and reporting in JSON, or the reason it is not: not found, or its
// initialisation failed.
TKvCliSdk KvCliLoadSdk(TKvCliContext& ctx);

// The command's target, read from its line and named as libkvsdk names it, then KvCliLoadSdk.
// A face terminal, which libkvsdk does not reach, is a usage error; a USB device path with no
// reader behind it a failure.
TKvCliSdk KvCliOpenSdk(const TKvCliArgs& args, TKvCliContext& ctx);

// Prints "<what> failed: <libkvsdk's text> (libkvsdk result N)" and returns the failure status.
int KvCliSdkFailure(const TKvReaderBase& sdk, const TKvCliContext& ctx, const QString& what);
