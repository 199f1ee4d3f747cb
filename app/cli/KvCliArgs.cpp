/*
 * Parses a command's arguments against a table of accepted options, keeping each option under the
 * table's first name with its value, in the order given, and keeping the positional arguments
 * apart. Parse builds a QCommandLineParser from the table and records every occurrence. It then
 * rejects, in turn, a parse failure, a second use of an option not marked repeatable, a value
 * outside an option's listed words, and a count of positionals outside the allowed range. For a
 * parse failure it first asks FindCommandLineFault for its own message and falls back on the
 * parser's text. Has, Value and Values look up the pairs the last Parse recorded, by table name.
 */
#include "KvCliArgs.h"

#include "CommandLineFault.h"

#include <QCommandLineParser>
#include <QHash>

#include <algorithm>

namespace {

// "com" for "--com", "h" for "-h": the name as QCommandLineParser knows it.
QString Bare(const char* name) {
    const QLatin1String text(name);
    // Only one or two leading dashes are expected: a name with two loses both, and any other name
    // loses its first character.
    return text.startsWith(QLatin1String("--")) ? text.mid(2) : text.mid(1);
}

// Matches a bare name against each entry's name and alias, and the first match wins; nullptr means
// the table has no such name. The pointer points into accepted, so it lives only as long as that
// vector.
const TKvCliOption* Find(const std::vector<TKvCliOption>& accepted, const QString& bare) {
    const auto found = std::find_if(accepted.begin(), accepted.end(), [&](const TKvCliOption& o) {
        return Bare(o.name) == bare || (o.alias && Bare(o.alias) == bare);
    });
    return found == accepted.end() ? nullptr : &*found;
}

// Turns the first fault FindCommandLineFault finds into a message quoting the argument as it was
// written. The callback tells it whether a bare name takes a value, or gives nullopt for a name
// the table lacks. An empty result means no fault was found.
QString Refusal(const QStringList& args, const std::vector<TKvCliOption>& accepted) {
    const TCommandLineFaultAt at =
        FindCommandLineFault(args, [&](const QString& bare) -> std::optional<bool> {
            const TKvCliOption* option = Find(accepted, bare);
            return option ? std::optional<bool>(option->valueName != nullptr) : std::nullopt;
        });
    switch (at.fault) {
    case TCommandLineFault::UnknownOption:
        return QStringLiteral("unknown option '%1'").arg(at.written);
    case TCommandLineFault::TakesNoValue:
        return QStringLiteral("option '%1' takes no value").arg(at.written);
    case TCommandLineFault::NeedsValue:
        return QStringLiteral("option '%1' needs a value").arg(at.written);
    case TCommandLineFault::None:
        break;
    }
    return {};
}

} // namespace

bool TKvCliArgs::Parse(const QStringList& args, const std::vector<TKvCliOption>& accepted, int positionals,
                       QString& error, int optional) {
    // Both lists are cleared, so a second Parse on the same object starts afresh.
    FOptions.clear();
    FPositionals.clear();
    QCommandLineParser parser;
    // "-h" is an option; a lone "-" stays an argument.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const TKvCliOption& o : accepted) {
        QStringList names{Bare(o.name)};
        if (o.alias)
            names << Bare(o.alias);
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
        const TKvCliOption& option = *Find(accepted, found);
        const QString name = QString::fromLatin1(option.name);
        // Occurrences are counted by table name, so an alias and its name share one count. For
        // '--backup a --backup b' the indexes are 0 and 1 and values() gives [a, b], so each pair
        // gets its own value.
        const qsizetype index = seen[name]++;
        // Only the second occurrence is checked, and only the first option found repeated is
        // reported.
        if (index == 1 && !option.repeatable && twice.isEmpty())
            twice = name;
        // The stored name is the table's whichever alias was written, so Has and Value find it
        // under that name.
        FOptions.emplace_back(name, option.valueName ? parser.values(found).value(index) : QString());
    }
    // A failure of the parser is reported before a repeated option.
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
        // mid(2) drops the '--' of the stored name to give the bare name Find expects.
        const TKvCliOption& option = *Find(accepted, name.mid(2));
        if (!option.values)
            continue;
        // values is a space-separated list of the allowed words; an option without one takes any
        // value.
        const QStringList words = QString::fromLatin1(option.values).split(QLatin1Char(' '));
        if (!words.contains(value)) {
            // With 'json text csv' the message reads 'json, text or csv'; a single word stands
            // alone.
            const QString choice = words.size() < 2
                                       ? words.join(QString())
                                       : words.mid(0, words.size() - 1).join(QLatin1String(", ")) +
                                             QStringLiteral(" or ") + words.last();
            error = QStringLiteral("%1 must be %2").arg(name, choice);
            return false;
        }
    }
    FPositionals = parser.positionalArguments();
    // From positionals to positionals + optional arguments are accepted: with 1 and 1, one or two.
    // With three given, the last one is named in the error.
    if (FPositionals.size() < positionals || FPositionals.size() > positionals + optional) {
        error = FPositionals.size() < positionals
                    ? QStringLiteral("missing argument")
                    : QStringLiteral("unexpected argument '%1'").arg(FPositionals.last());
        return false;
    }
    return true;
}

bool TKvCliArgs::Has(const QString& option) const {
    return std::any_of(FOptions.begin(), FOptions.end(), [&](const auto& o) { return o.first == option; });
}

QString TKvCliArgs::Value(const QString& option) const {
    const QStringList values = Values(option);
    // The last occurrence wins when an option is given more than once.
    return values.isEmpty() ? QString() : values.last();
}

QStringList TKvCliArgs::Values(const QString& option) const {
    QStringList values;
    // Values come in the order they were given on the command line.
    for (const auto& [name, value] : FOptions)
        if (name == option)
            values << value;
    return values;
}
