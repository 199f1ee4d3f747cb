// kvsim's bash completion, made from its option table, run in bash.
#include "kvsim_options.h"

#include "complete_in_bash.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString WriteScript(const QTemporaryDir& dir) {
    const QString script = dir.filePath("kvsim.bash");
    QFile file(script);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(kvsim::completion_script()));
    return script;
}

TEST(KvsimCompletion, CompletesOptionsAndValueNames) {
    QTemporaryDir dir;
    const QString script = WriteScript(dir);
    const struct {
        QStringList words;
        QStringList reply;
    } cases[] = {
        {{"kvsim", "--ca"}, {"--card"}},
        {{"kvsim", "--lines", "2", "--re"}, {"--readers"}},
        {{"kvsim", "--card", "classic-"}, {"classic-1k", "classic-4k", "classic-mini"}},
        {{"kvsim", "--face", "--card", "=", "p"}, {"plus-2k", "plus-4k"}},
        {{"kvsim", "--fault", "re"}, {"refuse-commit", "refuse-write"}},
        {{"kvsim", "--fault", "s"}, {"serial=", "silent"}},
        {{"kvsim", "--boot-answers", ""}, {"program", "sdk"}},
        // A free value: bash's own file name completion.
        {{"kvsim", "--trace", ""}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        EXPECT_EQ(CompleteInBash(script, "_kvsim_complete", c.words), c.reply);
    }
}

// Every value the completion offers is one the parser takes (a fault ending in '=' with a value).
TEST(KvsimCompletion, OfferedValuesAreTaken) {
    QTemporaryDir dir;
    const QString script = WriteScript(dir);
    const struct {
        const char* option;
        std::size_t count;
    } options[] = {{"--card", 8}, {"--fault", 10}, {"--boot-answers", 2}};
    for (const auto& o : options) {
        const QStringList values = CompleteInBash(script, "_kvsim_complete", {"kvsim", o.option, ""});
        EXPECT_EQ(static_cast<std::size_t>(values.size()), o.count) << o.option;
        for (const QString& v : values) {
            const std::string value = (v.endsWith('=') ? v + "5" : v).toStdString();
            EXPECT_EQ(kvsim::parse_options({o.option, value}).error, "") << o.option << " " << value;
        }
    }
}

TEST(KvsimCompletion, ProgramPrintsIt) {
    QProcess kvsim;
    kvsim.start(QStringLiteral(KVSIM_EXE), {"--completion", "bash"});
    ASSERT_TRUE(kvsim.waitForFinished(30000));
    EXPECT_EQ(kvsim.exitCode(), 0);
    EXPECT_EQ(kvsim.readAllStandardOutput().toStdString(), kvsim::completion_script());
}

} // namespace
