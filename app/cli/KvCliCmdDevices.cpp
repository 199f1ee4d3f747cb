// devices: the attached USB readers or the serial ports, as the window's device selector lists them.
#include "KvCliArgs.h"
#include "KvCliCommands.h"
#include "KvReaderConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Exactly one of --usb and --com must be given: both or neither make the two Has calls equal.
int Devices(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    if (parsed.Has("--usb") == parsed.Has("--com"))
        return ctx.Fail(KvCliUsage, QStringLiteral("give one of --usb and --com"));
    const bool usb = parsed.Has("--usb");

    // A fresh configuration in the program's configuration folder is used only to enumerate
    // devices of the chosen kind.
    TKvReaderConfig config(ctx.configFolder);
    config.SetConType(usb ? TConType::CtUsb : TConType::CtCom);
    config.EnumurateDev();
    QJsonArray list;
    for (const QString& entry : config.DeviceSerialList()) {
        // Each entry is split at its first '='. An entry without one gives index -1, and then left
        // and mid both return the whole entry.
        const auto eq = entry.indexOf(QLatin1Char('='));
        // USB entries are "serial=path", COM entries "friendly name=path".
        const QString left = entry.left(eq);
        const QString path = entry.mid(eq + 1);
        // USB objects lead with the serial number and COM objects with the path; the plain lines
        // keep the same order.
        if (usb)
            list.append(QJsonObject{{"serialNumber", left}, {"path", path}});
        else
            list.append(QJsonObject{{"path", path}, {"name", left}});
    }
    // --json prints the array as it is; otherwise each object becomes one tab-separated line.
    if (parsed.Has("--json")) {
        ctx.out << QJsonDocument(list).toJson(QJsonDocument::Indented);
    } else {
        for (const auto& item : list) {
            const auto o = item.toObject();
            if (usb)
                ctx.out << o["serialNumber"].toString() << '\t' << o["path"].toString() << '\n';
            else
                ctx.out << o["path"].toString() << '\t' << o["name"].toString() << '\n';
        }
    }
    ctx.out.flush();
    return KvCliOk;
}

} // namespace

TKvCliCommand KvCliDevicesCommand() {
    return {"devices",
            "list the attached USB readers or the serial ports",
            QStringLiteral("usage: kvcfg devices --usb|--com [--json]\n"
                           "Lists the attached USB readers (serial number and device path) or the serial\n"
                           "ports (path and what the system tells of the hardware), one a line.\n"
                           "  --json   print a JSON array instead\n"),
            {{"--usb"}, {"--com"}, {"--json"}},
            0,
            Devices};
}
