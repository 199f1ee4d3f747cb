// sdk: what libkvsdk reports of endpoints and devices.
#include "KvCliArgs.h"
#include "KvCliCommands.h"
#include "KvCliSdkTarget.h"
#include "KvReaderApiBase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

int SdkFailure(const TKvReaderBase& sdk, TKvCliContext& ctx, const QString& what) {
    QString text;
    const auto code = sdk.GetLasrErrorrEn(text);
    return ctx.Fail(KvCliFailed,
                    QStringLiteral("%1 failed: %2 (libkvsdk result %3)").arg(what, text).arg(code));
}

QJsonValue Json(const QString& text) {
    const auto doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isObject()  ? QJsonValue(doc.object())
           : doc.isArray() ? QJsonValue(doc.array())
                           : QJsonValue(text);
}

void Print(TKvCliContext& ctx, const QJsonValue& v) {
    ctx.out << (v.isObject() ? QJsonDocument(v.toObject()) : QJsonDocument(v.toArray()))
                   .toJson(QJsonDocument::Indented);
    ctx.out.flush();
}

// KvCliOk when libkvsdk is loaded and set to report in JSON, else the failure, printed.
int Prepare(TKvReaderBase& sdk, TKvCliContext& ctx) {
    if (!sdk.Created())
        return SdkFailure(sdk, ctx, QStringLiteral("loading libkvsdk"));
    sdk.SetStrOutFormat(StrJson);
    return KvCliOk;
}

// For endpoints, --usb and --com choose kinds and take no value.
int Endpoints(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    TKvReaderBase sdk(ctx.service);
    if (const int s = Prepare(sdk, ctx); s != KvCliOk)
        return s;
    int filter = 0;
    if (parsed.Has("--usb"))
        filter |= ET_USBHID;
    if (parsed.Has("--com"))
        filter |= ET_SERIAL;
    QString json;
    if (!sdk.FindEndPoints(static_cast<TKV_ENDPOINT_TYPE>(filter ? filter : ET_USBHID | ET_SERIAL), json))
        return SdkFailure(sdk, ctx, QStringLiteral("finding endpoints"));
    Print(ctx, Json(json));
    return KvCliOk;
}

int Sdk(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    const QString action = parsed.Positionals().front();
    TKvReaderBase sdk(ctx.service);
    if (const int s = Prepare(sdk, ctx); s != KvCliOk)
        return s;

    TKvCliTarget target;
    QString error;
    if (action == QLatin1String("info")) {
        TKvCliSdkTarget at;
        if (!KvCliParseTarget(parsed, ctx, target, error))
            return ctx.Fail(KvCliUsage, error);
        if (const int s = KvCliSdkTargetOf(target, at, error); s != KvCliOk)
            return ctx.Fail(s, error);
        QString json;
        if (!sdk.GetInfoEx(at.type, at.address, at.device, json))
            return SdkFailure(sdk, ctx, QStringLiteral("reading the device information"));
        Print(ctx, Json(json));
        return KvCliOk;
    }
    // "devices", the other of the command's actions, which the runner checked.
    {
        QJsonArray devices;
        if (parsed.Has("--com")) {
            const QByteArray port = parsed.Value("--com").toUtf8();
            for (std::uint8_t device = 0; device < 4; ++device) {
                QString json;
                if (sdk.GetInfoEx(ET_SERIAL, port, device, json))
                    devices.append(QJsonObject{{"address", device}, {"info", Json(json)}});
            }
        } else if (parsed.Has("--usb")) {
            TKV_LIST_ENDPOINT_INFO list{};
            if (!sdk.FindEndPoints(ET_USBHID, list))
                return SdkFailure(sdk, ctx, QStringLiteral("finding endpoints"));
            for (const auto& e : list) {
                const QByteArray address(e.address);
                QString json;
                if (sdk.GetInfoEx(ET_USBHID, address, 0, json))
                    devices.append(
                        QJsonObject{{"endpoint", QString::fromUtf8(address)}, {"info", Json(json)}});
            }
        } else {
            return ctx.Fail(KvCliUsage, QStringLiteral("devices needs --usb or --com PORT"));
        }
        Print(ctx, devices);
        return KvCliOk;
    }
}

QString Help() {
    return QStringLiteral(
        "usage: kvcfg sdk endpoints [--usb] [--com]\n"
        "       kvcfg sdk devices --usb|--com PORT\n"
        "       kvcfg sdk info TARGET\n"
        "Reports of the reader SDK (libkvsdk), in JSON.\n"
        "  endpoints  the USB and serial endpoints it finds (both kinds unless one is named)\n"
        "  devices    the readers that answer: on every USB endpoint, or at bus addresses 0-3 of PORT\n"
        "  info       the device information of one reader\n");
}

} // namespace

TKvCliCommand KvCliSdkCommand() {
    TKvCliCommand command{
        "sdk", "libkvsdk reports: endpoints, devices, info", Help(), KvCliTargetOptions(), 1, Sdk};
    // "endpoints" is a command of its own, with its own options.
    command.actions = QStringList{"info", "devices"};
    return command;
}

TKvCliCommand KvCliSdkEndpointsCommand() {
    return {"sdk endpoints", QString(), Help(), {{"--usb"}, {"--com"}}, 0, Endpoints};
}
