#include "CommandLineOptions.h"

#include <QCommandLineParser>
#include <QHash>

#include <algorithm>

namespace {

// "com" for "--com", "h" for "-h": the name as QCommandLineParser knows it.
QString Bare(const QString& name) {
    return name.mid(name.startsWith(QLatin1String("--")) ? 2 : 1);
}

const TCommandLineOption* Find(const std::vector<TCommandLineOption>& accepted, const QString& bare) {
    const auto found = std::find_if(accepted.begin(), accepted.end(), [&](const TCommandLineOption& o) {
        return Bare(QLatin1String(o.name)) == bare || (o.alias && Bare(QLatin1String(o.alias)) == bare);
    });
    return found == accepted.end() ? nullptr : &*found;
}

// The parser says only that it refused the line: the line is walked the same way to find the
// argument at fault and what is wrong with it.
QString Refusal(const QStringList& args, const std::vector<TCommandLineOption>& accepted) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--"))
            break;
        if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-"))
            continue;
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString written = arg.left(eq);
        const TCommandLineOption* option = Find(accepted, Bare(written));
        if (!option)
            return QStringLiteral("unknown option '%1'").arg(written);
        if (!option->valueName && eq >= 0)
            return QStringLiteral("option '%1' takes no value").arg(written);
        if (option->valueName && eq < 0 && ++i >= args.size())
            return QStringLiteral("option '%1' needs a value").arg(written);
    }
    return {};
}

// "sl1 or sl3", "a, b or c".
QString Choice(const QStringList& words) {
    return words.size() < 2 ? words.join(QString())
                            : words.mid(0, words.size() - 1).join(QLatin1String(", ")) +
                                  QStringLiteral(" or ") + words.last();
}

} // namespace

bool TCommandLineArgs::Parse(const QStringList& args, const std::vector<TCommandLineOption>& accepted,
                             int positionals, QString& error, int optional) {
    FOptions.clear();
    FPositionals.clear();
    QCommandLineParser parser;
    // "-h" is an option; a lone "-" stays an argument.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const TCommandLineOption& o : accepted) {
        QStringList names{Bare(QLatin1String(o.name))};
        if (o.alias)
            names << Bare(QLatin1String(o.alias));
        parser.addOption(o.valueName ? QCommandLineOption(names, QString(), QString::fromLatin1(o.valueName))
                                     : QCommandLineOption(names));
    }
    // The parser skips the first element as the program's name.
    const bool understood = parser.parse(QStringList{QString()} + args);

    // optionNames() lists every occurrence in order (the names registered only), values() one
    // option's values in order.
    QHash<QString, qsizetype> seen;
    QString twice;
    for (const QString& found : parser.optionNames()) {
        const TCommandLineOption& option = *Find(accepted, found);
        const QString name = QString::fromLatin1(option.name);
        const qsizetype index = seen[name]++;
        if (index == 1 && !option.repeatable && twice.isEmpty())
            twice = name;
        FOptions.emplace_back(name, option.valueName ? parser.values(found).value(index) : QString());
    }
    if (!understood) {
        error = Refusal(args, accepted);
        if (error.isEmpty())
            error = parser.errorText();
        return false;
    }
    if (!twice.isEmpty()) {
        error = QStringLiteral("option '%1' given twice").arg(twice);
        return false;
    }
    for (const auto& [name, value] : FOptions) {
        const TCommandLineOption& option = *Find(accepted, Bare(name));
        if (!option.values)
            continue;
        const QStringList words = QString::fromLatin1(option.values).split(QLatin1Char(' '));
        if (!words.contains(value)) {
            error = QStringLiteral("%1 must be %2").arg(name, Choice(words));
            return false;
        }
    }
    FPositionals = parser.positionalArguments();
    if (FPositionals.size() < positionals || FPositionals.size() > positionals + optional) {
        error = FPositionals.size() < positionals
                    ? QStringLiteral("missing argument")
                    : QStringLiteral("unexpected argument '%1'").arg(FPositionals.last());
        return false;
    }
    return true;
}

bool TCommandLineArgs::Has(const QString& option) const {
    return std::any_of(FOptions.begin(), FOptions.end(), [&](const auto& o) { return o.first == option; });
}

QString TCommandLineArgs::Value(const QString& option) const {
    const QStringList values = Values(option);
    return values.isEmpty() ? QString() : values.last();
}

QStringList TCommandLineArgs::Values(const QString& option) const {
    QStringList values;
    for (const auto& [name, value] : FOptions)
        if (name == option)
            values << value;
    return values;
}
