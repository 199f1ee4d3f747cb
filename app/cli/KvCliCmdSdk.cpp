// sdk: what libkvsdk reports of endpoints and devices.
#include "KvCliArgs.h"
#include "KvCliCommands.h"
#include "KvCliSdkTarget.h"
#include "KvReaderApiBase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A reply that parses as an object or array keeps its structure. Anything else, including invalid
// JSON or a top-level scalar, becomes a string holding the raw text.
QJsonValue Json(const QString& text) {
    const auto doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isObject()  ? QJsonValue(doc.object())
           : doc.isArray() ? QJsonValue(doc.array())
                           : QJsonValue(text);
}

// An object is printed as an object; any other value is printed through toArray.
void Print(TKvCliContext& ctx, const QJsonValue& v) {
    ctx.out << (v.isObject() ? QJsonDocument(v.toObject()) : QJsonDocument(v.toArray()))
                   .toJson(QJsonDocument::Indented);
    ctx.out.flush();
}

// For endpoints, --usb and --com choose kinds and take no value.
int Endpoints(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    // Only loads the SDK; no target is opened for a search.
    const TKvCliSdk loaded = KvCliLoadSdk(ctx);
    if (!loaded.sdk)
        return loaded.status;
    TKvReaderBase& sdk = *loaded.sdk;
    // The kind bits are ORed together, and no flag means both kinds. For example, --usb alone
    // searches ET_USBHID only.
    int filter = 0;
    if (parsed.Has("--usb"))
        filter |= ET_USBHID;
    if (parsed.Has("--com"))
        filter |= ET_SERIAL;
    QString json;
    if (!sdk.FindEndPoints(static_cast<TKV_ENDPOINT_TYPE>(filter ? filter : ET_USBHID | ET_SERIAL), json))
        return KvCliSdkFailure(sdk, ctx, QStringLiteral("finding endpoints"));
    Print(ctx, Json(json));
    return KvCliOk;
}

// Opens the TARGET given through the shared target options and prints its device information.
int Info(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    const TKvCliSdk opened = KvCliOpenSdk(parsed, ctx);
    if (!opened.sdk)
        return opened.status;
    TKvReaderBase& sdk = *opened.sdk;
    const TKvCliSdkTarget& at = opened.at;
    QString json;
    if (!sdk.GetInfoEx(at.type, at.address, at.device, json))
        return KvCliSdkFailure(sdk, ctx, QStringLiteral("reading the device information"));
    Print(ctx, Json(json));
    return KvCliOk;
}

int Devices(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    const TKvCliSdk loaded = KvCliLoadSdk(ctx);
    if (!loaded.sdk)
        return loaded.status;
    TKvReaderBase& sdk = *loaded.sdk;
    QJsonArray devices;
    // Probes bus addresses 0 to 3 on PORT. Silent addresses are left out, so an empty array with
    // status OK is possible.
    if (parsed.Has("--com")) {
        const QByteArray port = parsed.Value("--com").toUtf8();
        for (std::uint8_t device = 0; device < 4; ++device) {
            QString json;
            if (sdk.GetInfoEx(ET_SERIAL, port, device, json))
                devices.append(QJsonObject{{"address", device}, {"info", Json(json)}});
        }
    } else if (parsed.Has("--usb")) {
        // Lists the USB endpoints, then asks each one at device 0. Endpoints that give no
        // information are left out.
        TKV_LIST_ENDPOINT_INFO list{};
        if (!sdk.FindEndPoints(ET_USBHID, list))
            return KvCliSdkFailure(sdk, ctx, QStringLiteral("finding endpoints"));
        for (const auto& e : list) {
            const QByteArray address(e.address);
            QString json;
            if (sdk.GetInfoEx(ET_USBHID, address, 0, json))
                devices.append(QJsonObject{{"endpoint", QString::fromUtf8(address)}, {"info", Json(json)}});
        }
    } else {
        // Reached only when neither option was given.
        return ctx.Fail(KvCliUsage, QStringLiteral("devices needs --usb or --com PORT"));
    }
    Print(ctx, devices);
    return KvCliOk;
}

// "info" or "devices", the command's actions, which the runner checked.
int Sdk(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    // Any action other than "info" is "devices".
    return parsed.Positionals().front() == QLatin1String("info") ? Info(parsed, ctx) : Devices(parsed, ctx);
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
    // The single positional is the action, and TARGET comes through the target options.
    TKvCliCommand command{
        "sdk", "libkvsdk reports: endpoints, devices, info", Help(), KvCliTargetOptions(), 1, Sdk};
    // "endpoints" is a command of its own, with its own options.
    command.actions = QStringList{"info", "devices"};
    return command;
}

TKvCliCommand KvCliSdkEndpointsCommand() {
    // Registered under the two-word name "sdk endpoints", with an empty one-line summary and only
    // the two kind flags.
    return {"sdk endpoints", QString(), Help(), {{"--usb"}, {"--com"}}, 0, Endpoints};
}
