#include "BashCompletion.h"

#include <algorithm>

namespace {

// A word for the shell, inside single quotes.
QString Quote(const QString& word) {
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QStringList Names(const std::vector<TCompletionOption>& options) {
    QStringList names;
    for (const TCompletionOption& o : options) {
        names << o.name;
        if (!o.alias.isEmpty())
            names << o.alias;
    }
    return names;
}

struct TScope {
    QString command; // empty before a command's name
    std::vector<TCompletionOption> options;
};

// A shell function that prints, for its first argument, the words of the matching entry.
QString WordsFunction(const QString& name, const std::vector<std::pair<QString, QStringList>>& entries) {
    QString text = name + QStringLiteral("() {\n    case $1 in\n");
    for (const auto& [key, words] : entries)
        if (!words.isEmpty())
            text +=
                QStringLiteral("    %1) echo %2 ;;\n").arg(Quote(key), Quote(words.join(QLatin1Char(' '))));
    return text + QStringLiteral("    esac\n}\n");
}

} // namespace

TCompletionOption CompletionOption(const TCommandLineOption& option) {
    return {QString::fromLatin1(option.name), option.alias ? QString::fromLatin1(option.alias) : QString(),
            option.valueName != nullptr,
            option.values ? QString::fromLatin1(option.values).split(QLatin1Char(' ')) : QStringList()};
}

QString BashCompletionScript(const QString& program, const std::vector<TCompletionOption>& globals,
                             const std::vector<TCompletionCommand>& commands) {
    QString prefix = QStringLiteral("_");
    for (const QChar c : program)
        prefix += c.isLetterOrNumber() ? c : QLatin1Char('_');

    std::vector<TScope> scopes{{QString(), globals}};
    for (const TCompletionCommand& c : commands) {
        TScope scope{c.name, globals};
        scope.options.insert(scope.options.end(), c.options.begin(), c.options.end());
        scopes.push_back(scope);
    }
    // Keys are "COMMAND OPTION" (" OPTION" before a command).
    std::vector<std::pair<QString, QStringList>> options;
    std::vector<std::pair<QString, QStringList>> values;
    QStringList valued;
    for (const TScope& s : scopes) {
        options.emplace_back(s.command, Names(s.options));
        for (const TCompletionOption& o : s.options) {
            if (!o.takesValue)
                continue;
            for (const QString& name : Names({o})) {
                valued << Quote(s.command + QLatin1Char(' ') + name);
                values.emplace_back(s.command + QLatin1Char(' ') + name, o.values);
            }
        }
    }
    QStringList names;
    QStringList firstWords;
    std::vector<std::pair<QString, QStringList>> actions;
    for (const TCompletionCommand& c : commands) {
        names << Quote(c.name);
        const QString first = c.name.section(QLatin1Char(' '), 0, 0);
        if (!firstWords.contains(first))
            firstWords << first;
        if (c.name.contains(QLatin1Char(' '))) {
            // A sub-command's second word is offered where its command's actions are.
            const auto found =
                std::find_if(actions.begin(), actions.end(), [&](const auto& a) { return a.first == first; });
            const QString second = c.name.section(QLatin1Char(' '), 1);
            if (found == actions.end())
                actions.emplace_back(first, QStringList{second});
            else
                found->second << second;
        } else {
            actions.emplace_back(c.name, c.actions);
        }
    }

    QString script =
        QStringLiteral("# bash completion for %1, made by '%1 --completion bash' from its own tables.\n")
            .arg(program);
    script += WordsFunction(prefix + QStringLiteral("_options"), options);
    script += WordsFunction(prefix + QStringLiteral("_values"), values);
    script += WordsFunction(prefix + QStringLiteral("_actions"), actions);
    script += prefix + QStringLiteral("_valued() {\n    case $1 in\n");
    if (!valued.isEmpty())
        script += QStringLiteral("    %1) return 0 ;;\n").arg(valued.join(QLatin1Char('|')));
    script += QStringLiteral("    esac\n    return 1\n}\n");
    script += prefix + QStringLiteral("_is_command() {\n    case $1 in\n");
    if (!names.isEmpty())
        script += QStringLiteral("    %1) return 0 ;;\n").arg(names.join(QLatin1Char('|')));
    script += QStringLiteral("    esac\n    return 1\n}\n");

    // The words before the cursor give the command and how many of its arguments are there; an
    // option's value is skipped, also when written "--opt=value" (bash splits it at "=").
    script += QStringLiteral(R"bash(%1_complete() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev="" command="" word i skip=0 count=0
    ((COMP_CWORD > 1)) && prev=${COMP_WORDS[COMP_CWORD-1]}
    if [[ $prev == = ]] && ((COMP_CWORD > 2)); then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    fi
    [[ $cur == = ]] && cur=""
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((skip)); then
            [[ $word == = ]] || skip=0
            continue
        fi
        if [[ $word == -* ]]; then
            %1_valued "$command $word" && skip=1
            continue
        fi
        if [[ -z $command ]] && %1_is_command "$word"; then
            command=$word
        elif ((count == 0)) && %1_is_command "$command $word"; then
            command="$command $word"
        else
            count=$((count + 1))
        fi
    done
    if %1_valued "$command $prev"; then
        COMPREPLY=($(compgen -W "$(%1_values "$command $prev")" -- "$cur"))
    elif [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(%1_options "$command")" -- "$cur"))
    elif [[ -z $command ]]; then
        COMPREPLY=($(compgen -W %2 -- "$cur"))
    elif ((count == 0)); then
        COMPREPLY=($(compgen -W "$(%1_actions "$command")" -- "$cur"))
    fi
}
complete -o bashdefault -o default -F %1_complete %3
)bash")
                  .arg(prefix, Quote(firstWords.join(QLatin1Char(' '))), program);
    return script;
}
