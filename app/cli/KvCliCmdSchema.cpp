// schema: the JSON Schema of the configuration document, for editors that validate and complete it.
#include "KvCliCommands.h"
#include "KvCliSchema.h"

#include <QJsonDocument>

namespace {

// Ignores its arguments. Prints the indented schema from KvCliConfigSchema and flushes, so nothing
// is left buffered at return.
int Schema(const TKvCliArgs&, TKvCliContext& ctx) {
    ctx.out << QJsonDocument(KvCliConfigSchema()).toJson(QJsonDocument::Indented);
    ctx.out.flush();
    return KvCliOk;
}

} // namespace

// Takes no options and no positional words. The help gives the install path and the rule for
// values outside the window's range.
TKvCliCommand KvCliSchemaCommand() {
    return {"schema",
            "print the JSON Schema of the configuration files",
            QStringLiteral(
                "usage: kvcfg schema\n"
                "Prints the JSON Schema (draft 2020-12) of the JSON that 'kvcfg read' prints and 'kvcfg\n"
                "write' and 'kvcfg apply' take: every member with its type, range and value names, the\n"
                "read-only members marked. Packages install it as\n"
                "/usr/share/kvcfg/kvcfg-config.schema.json. A value outside the range the window offers\n"
                "passes only in a document that holds 'identity' (what 'kvcfg read' printed); 'kvcfg\n"
                "write' takes it only while the reader holds it.\n"),
            {},
            0,
            Schema};
}
