// Why QCommandLineParser refused a command line. The parser only says that it did, so the line
// is walked the same way to find the argument at fault; each program words the message itself.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

enum class TCommandLineFault { None, UnknownOption, TakesNoValue, NeedsValue };

struct TCommandLineFaultAt {
    TCommandLineFault fault = TCommandLineFault::None;
    QString written; // the option as written, without "=value"
};

// takesValue(bare) gives whether the option named "com" (for "--com") or "h" (for "-h") takes a
// value, or nothing when there is no such option.
template <class TakesValue>
TCommandLineFaultAt FindCommandLineFault(const QStringList& args, TakesValue takesValue) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--"))
            break;
        if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-"))
            continue;
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString written = arg.left(eq);
        QString bare = written;
        bare.remove(0, bare.startsWith(QLatin1String("--")) ? 2 : 1);
        const std::optional<bool> value = takesValue(bare);
        if (!value)
            return {TCommandLineFault::UnknownOption, written};
        if (!*value && eq >= 0)
            return {TCommandLineFault::TakesNoValue, written};
        if (*value && eq < 0 && ++i >= args.size())
            return {TCommandLineFault::NeedsValue, written};
    }
    return {};
}
