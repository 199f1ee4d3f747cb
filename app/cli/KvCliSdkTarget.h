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

// libkvsdk loaded and reporting in JSON, or null after printing why not (`status` then holds
// the exit status): not found, or its initialisation failed.
std::unique_ptr<TKvReaderBase> KvCliLoadSdk(TKvCliContext& ctx, int& status);

// The command's target, read from its line and named as libkvsdk names it, then KvCliLoadSdk.
// A face terminal, which libkvsdk does not reach, is a usage error; a USB device path with no
// reader behind it a failure.
std::unique_ptr<TKvReaderBase> KvCliOpenSdk(const TKvCliArgs& args, TKvCliContext& ctx, TKvCliTarget& target,
                                            TKvCliSdkTarget& at, int& status);

// Prints "<what> failed: <libkvsdk's text> (libkvsdk result N)" and returns the failure status.
int KvCliSdkFailure(const TKvReaderBase& sdk, const TKvCliContext& ctx, const QString& what);
