// kvcfg's bash completion, made from its command table, run in bash.
#include "cli_fixture.h"

#include "KvCliCommands.h"
#include "complete_in_bash.h"

namespace {

class CliCompletionTest : public CliTest {
protected:
    QString Script() {
        EXPECT_EQ(Run({"--completion", "bash"}), 0) << err.toStdString();
        return File("kvcfg.bash", out.toUtf8());
    }
};

TEST_F(CliCompletionTest, CompletesCommandsOptionsAndValues) {
    const QString script = Script();
    // Every command of the table, by its first word.
    QStringList commands;
    for (const TKvCliCommand& c : KvCliCommandTable())
        if (!commands.contains(c.name.section(' ', 0, 0)))
            commands << c.name.section(' ', 0, 0);
    commands.sort();
    EXPECT_TRUE(commands.contains("schema"));
    EXPECT_EQ(CompleteInBash(script, "_kvcfg_complete", {"kvcfg", ""}), commands);

    const struct {
        QStringList words;
        QStringList reply;
    } cases[] = {
        {{"kvcfg", "re"}, {"read", "reset", "restore"}},
        {{"kvcfg", "--trace", "t.pcapng", "sc"}, {"scan", "schema"}},
        {{"kvcfg", "--tr"}, {"--trace", "--trace-secrets"}},
        {{"kvcfg", "read", "--a"}, {"--addr"}},
        {{"kvcfg", "scan", "--com", "/dev/ttyUSB0", "--a"}, {"--all-com"}},
        {{"kvcfg", "emit", "--usb", "0A1B2C3D", "--target-level", ""}, {"sl1", "sl3"}},
        {{"kvcfg", "emit", "--target-level", "=", "sl"}, {"sl1", "sl3"}},
        {{"kvcfg", "face", "re"}, {"reboot", "reboot-reader"}},
        {{"kvcfg", "service", ""}, {"start", "status", "stop"}},
        {{"kvcfg", "sdk", ""}, {"devices", "endpoints", "info"}},
        {{"kvcfg", "sdk", "endpoints", "--"}, {"--com", "--help", "--trace", "--trace-secrets", "--usb"}},
        {{"kvcfg", "trace", "s"}, {"show"}},
        // Past the action, and for a free value: bash's own file name completion.
        {{"kvcfg", "face", "info", "re"}, {}},
        {{"kvcfg", "read", "--com", ""}, {}},
        {{"kvcfg", "write", "--com", "/dev/ttyS0", "r"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        EXPECT_EQ(CompleteInBash(script, "_kvcfg_complete", c.words), c.reply);
    }
}

TEST_F(CliCompletionTest, OnlyBash) {
    EXPECT_EQ(Run({"--completion", "zsh"}), 2);
    EXPECT_TRUE(err.contains("--completion takes one shell: bash")) << err.toStdString();
    EXPECT_EQ(Run({"--completion"}), 2);
}

// A value the option's table does not list is refused by the parser the completion is made from.
TEST_F(CliCompletionTest, ListedValuesAreTheParsersOwn) {
    EXPECT_EQ(Run({"emit", "--com", Port(), "--target-level", "sl2"}), 2);
    EXPECT_TRUE(err.contains("--target-level must be sl1 or sl3")) << err.toStdString();
    EXPECT_TRUE(Commands().empty());
}

} // namespace
