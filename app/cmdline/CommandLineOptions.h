// A program's command line read against its table of options, with QCommandLineParser, and
// refused in one wording whichever program reads it.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

struct TCommandLineOption {
    const char* name;                // "--com"
    const char* valueName = nullptr; // "PORT"; null for a switch such as "--json"
    bool repeatable = false;         // every occurrence is kept, in order, instead of being refused
    const char* alias = nullptr;     // "-h" for "--help"
    // The words the value may be, space-separated ("sl1 sl3"); null when it is free.
    const char* values = nullptr;
};

class TCommandLineArgs {
public:
    // Takes "--opt value" and "--opt=value"; "--" ends the options. False with `error` set when
    // an option is unknown, lacks its value, has a value it does not take or is given twice
    // without being repeatable, or when the number of positional arguments is not `positionals`
    // (up to `optional` more may follow), or when a value is not one of its option's `values`.
    // The options recognised are kept even then, so that --help can still be honoured.
    bool Parse(const QStringList& args, const std::vector<TCommandLineOption>& accepted, int positionals,
               QString& error, int optional = 0);

    bool Has(const QString& option) const;
    // The option's value; the last one given for a repeatable option.
    QString Value(const QString& option) const;
    // Every value given for the option, in the order of the command line.
    QStringList Values(const QString& option) const;
    const QStringList& Positionals() const { return FPositionals; }
    // Every option given, by its name in the table ("--help" for "-h"), with its value (empty
    // for a switch), in the order of the command line.
    const std::vector<std::pair<QString, QString>>& Given() const { return FOptions; }

private:
    std::vector<std::pair<QString, QString>> FOptions;
    QStringList FPositionals;
};
