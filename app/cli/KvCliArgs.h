// The command line of kvcfg: a command (and for some a sub-command), its options and its
// positional arguments, checked against what the command accepts.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

struct TKvCliOptionSpec {
    QString name;    // "--com"
    bool takesValue; // "--com PORT" against "--json"
};

class TKvCliArgs {
public:
    // False with `error` set when an option is unknown to the command, lacks its value or is
    // given twice, or when the number of positional arguments is not `positionals`.
    bool Parse(const QStringList& args, const std::vector<TKvCliOptionSpec>& accepted, int positionals,
               QString& error);

    bool Has(const QString& option) const { return FOptions.contains(option); }
    QString Value(const QString& option) const { return FOptions.value(option); }
    const QStringList& Positionals() const { return FPositionals; }
    bool Help() const { return FHelp; }

private:
    QMap<QString, QString> FOptions;
    QStringList FPositionals;
    bool FHelp = false;
};
