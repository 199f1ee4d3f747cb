#include "KvCliArgs.h"

#include <algorithm>

bool TKvCliArgs::Parse(const QStringList& args, const std::vector<TKvCliOptionSpec>& accepted,
                       int positionals, QString& error) {
    FOptions.clear();
    FPositionals.clear();
    FHelp = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            FHelp = true;
            return true;
        }
        if (!a.startsWith(QLatin1String("--")) || a == QLatin1String("--")) {
            FPositionals << a;
            continue;
        }
        const auto spec =
            std::find_if(accepted.begin(), accepted.end(), [&](const auto& s) { return s.name == a; });
        if (spec == accepted.end()) {
            error = QStringLiteral("unknown option '%1'").arg(a);
            return false;
        }
        if (FOptions.contains(a)) {
            error = QStringLiteral("option '%1' given twice").arg(a);
            return false;
        }
        QString value;
        if (spec->takesValue) {
            if (i + 1 >= args.size()) {
                error = QStringLiteral("option '%1' needs a value").arg(a);
                return false;
            }
            value = args[++i];
        }
        FOptions.insert(a, value);
    }
    if (FPositionals.size() != positionals) {
        error = FPositionals.size() < positionals
                    ? QStringLiteral("missing argument")
                    : QStringLiteral("unexpected argument '%1'").arg(FPositionals.last());
        return false;
    }
    return true;
}
