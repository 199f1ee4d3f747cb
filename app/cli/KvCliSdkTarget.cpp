#include "KvCliSdkTarget.h"

#include "KvReaderApi.h"
#include "KvReaderApiBase.h"
#include "communication/enumerate_ports.h"

namespace {

// libkvsdk names a USB reader by its serial number; a device path given on the command line
// is turned into the serial number of the reader behind it.
bool UsbSerialOf(const QString& path, QByteArray& serial) {
    try {
        for (const auto& port : communication::enumerate_ports(communication::endpoint_type_usbhid,
                                                               &communication::default_reader_filter)) {
            if (QString::fromStdString(port.path) == path) {
                serial = QByteArray::fromStdString(port.address);
                return true;
            }
        }
    } catch (const std::exception&) {
        // an unreadable device list finds nothing
    }
    return false;
}

int SdkTargetOf(const TKvCliTarget& target, TKvCliSdkTarget& sdk, QString& error) {
    switch (target.kind) {
    case TKvCliTarget::Kind::Usb:
        sdk = {ET_USBHID, target.address.toUtf8(), 0};
        if (target.address.contains(QLatin1Char('/')) && !UsbSerialOf(target.address, sdk.address)) {
            error = QStringLiteral("no USB reader is attached at %1").arg(target.address);
            return KvCliFailed;
        }
        return KvCliOk;
    case TKvCliTarget::Kind::Com:
        sdk = {ET_SERIAL, target.address.toUtf8(), target.comAddr};
        return KvCliOk;
    case TKvCliTarget::Kind::Face:
        break;
    }
    error = QStringLiteral("this command needs a USB reader (--usb) or a reader on a line (--com)");
    return KvCliUsage;
}

} // namespace

TKvCliSdk KvCliLoadSdk(TKvCliContext& ctx) {
    TKvCliSdk opened;
    auto sdk = std::make_unique<TKvReaderBase>(ctx.service);
    if (!sdk->IsKvLoaded())
        // Nothing of the library ran, so it left no result to tell.
        opened.status =
            ctx.Fail(KvCliFailed, QStringLiteral("loading libkvsdk failed: %1 was not found in the "
                                                 "library path, beside kvcfg or in its ../lib, or "
                                                 "lacks a function")
                                      .arg(QLatin1String(KvSdkFileName)));
    else if (!sdk->Created())
        opened.status = KvCliSdkFailure(*sdk, ctx, QStringLiteral("loading libkvsdk"));
    else {
        sdk->SetStrOutFormat(StrJson);
        opened.sdk = std::move(sdk);
    }
    return opened;
}

TKvCliSdk KvCliOpenSdk(const TKvCliArgs& args, TKvCliContext& ctx) {
    TKvCliTarget target;
    TKvCliSdkTarget at;
    QString error;
    int status = KvCliUsage;
    if (!KvCliParseTarget(args, ctx, target, error) || (status = SdkTargetOf(target, at, error)) != KvCliOk) {
        TKvCliSdk refused;
        refused.status = ctx.Fail(status, error);
        return refused;
    }
    TKvCliSdk opened = KvCliLoadSdk(ctx);
    opened.target = target;
    opened.at = at;
    return opened;
}

int KvCliSdkFailure(const TKvReaderBase& sdk, const TKvCliContext& ctx, const QString& what) {
    QString text;
    const auto code = sdk.GetLasrErrorrEn(text);
    return ctx.Fail(KvCliFailed,
                    QStringLiteral("%1 failed: %2 (libkvsdk result %3)").arg(what, text).arg(code));
}
