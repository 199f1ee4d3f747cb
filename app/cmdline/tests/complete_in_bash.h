// Runs a bash completion script as bash-completion would: sources it, sets COMP_WORDS and
// COMP_CWORD, calls the completion function and returns COMPREPLY.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// `words` as bash splits the line (COMP_WORDBREAKS included), the last one being completed.
inline QStringList CompleteInBash(const QString& scriptPath, const QString& function,
                                  const QStringList& words) {
    QString array;
    for (const QString& w : words)
        array += QStringLiteral(" '%1'").arg(QString(w).replace(QLatin1Char('\''), QLatin1String("'\\''")));
    const QString command = QStringLiteral("source '%1' && COMP_WORDS=(%2) && COMP_CWORD=%3 && { %4; "
                                           "printf '%s\\n' \"${COMPREPLY[@]}\"; }")
                                .arg(scriptPath, array)
                                .arg(words.size() - 1)
                                .arg(function);
    QProcess bash;
    bash.start(QStringLiteral("bash"), {QStringLiteral("--norc"), QStringLiteral("-c"), command});
    if (!bash.waitForFinished(10000) || bash.exitCode() != 0)
        return {QStringLiteral("bash failed: ") + QString::fromUtf8(bash.readAllStandardError())};
    QStringList reply =
        QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    reply.sort();
    return reply;
}
