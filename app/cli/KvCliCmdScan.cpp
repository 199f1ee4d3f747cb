// scan: every reader of a site that answers, with the target that reaches it.
#include "KvCliCommands.h"
#include "KvCliSite.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

int Scan(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    std::vector<TKvCliSiteLine> lines;
    QString error;
    if (!KvCliSiteLines(parsed, ctx, lines, error))
        return ctx.Fail(KvCliUsage, error);
    const auto readers =
        KvCliSiteVisit(lines, ctx, [](TKvCliSiteReader&, TKvReaderConfig&, TKvCliContext&) {});

    int status = KvCliOk;
    QJsonArray list;
    for (const TKvCliSiteReader& r : readers) {
        if (!r.read) {
            ctx.err << "kvcfg: " << KvCliSiteTargetText(r.target) << ": " << r.outcome << '\n';
            status = KvCliFailed;
            continue;
        }
        const QJsonObject identity = r.config.value("identity").toObject();
        list.append(QJsonObject{{"target", KvCliSiteTargetText(r.target)},
                                {"serialNumber", r.serial},
                                {"modelCode", identity.value("modelCode")},
                                {"modelName", identity.value("modelName")},
                                {"firmware", identity.value("firmware")}});
    }
    if (parsed.Has("--json")) {
        ctx.out << QJsonDocument(list).toJson(QJsonDocument::Indented);
    } else {
        for (const auto& item : list) {
            const QJsonObject o = item.toObject();
            ctx.out << o["target"].toString() << '\t' << o["serialNumber"].toString() << '\t'
                    << o["modelName"].toString() << " (" << o["modelCode"].toInt() << ")\t"
                    << o["firmware"].toString() << '\n';
        }
    }
    ctx.out.flush();
    if (list.isEmpty() && status == KvCliOk && !ctx.Interrupted())
        return ctx.Fail(KvCliFailed, QStringLiteral("no reader answered"));
    ctx.err.flush();
    return status;
}

} // namespace

TKvCliCommand KvCliScanCommand() {
    auto options = KvCliSiteOptions();
    options.push_back({"--json"});
    return {
        "scan",
        "list every reader of a site that answers",
        QString::fromLatin1("usage: kvcfg scan TARGETS [--json]\n"
                            "Lists every reader that answers, one a line: its target, serial number, model\n"
                            "(name and code) and firmware, separated by tabs.\n"
                            "  --json   print a JSON array of objects (target, serialNumber, modelCode,\n"
                            "           modelName, firmware) instead\n"
                            "Exit status 1 when no reader answered or a named one did not.\n\n") +
            QLatin1String(KvCliSiteHelp),
        options,
        0,
        Scan};
}
