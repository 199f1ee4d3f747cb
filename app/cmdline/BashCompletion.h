// A bash completion script made from a program's own tables of commands and options, so that
// what it offers is what the parser takes.
#pragma once

#include "CommandLineOptions.h"

#include <QString>
#include <QStringList>

#include <vector>

struct TCompletionOption {
    QString name;  // "--card"
    QString alias; // "-h"; empty for none
    bool takesValue = false;
    QStringList values; // the words the value may be; empty when it is free
};

// An option of a parser's table as completion offers it: its words are those the parser takes.
TCompletionOption CompletionOption(const TCommandLineOption& option);

struct TCompletionCommand {
    QString name;        // "read", or two words for a sub-command ("sdk endpoints")
    QStringList actions; // the words its first positional argument may be
    std::vector<TCompletionOption> options;
};

// The script for `program`: command names (none for a program without commands), their actions,
// option names and option values; anything else is left to bash's file name completion.
// `globals` are taken before any command's name and after it.
QString BashCompletionScript(const QString& program, const std::vector<TCompletionOption>& globals,
                             const std::vector<TCompletionCommand>& commands);
