// Usage errors end with status 2 and the reason before any reader hears a frame; --help
// describes every command.
#include "cli_fixture.h"

namespace {

TEST_F(CliTest, UsageErrorsGiveStatusTwoAndSendNothing) {
    const QString image = File("fw.bin", QByteArray(64, '\x5A'));
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{}, "usage: kvcfg COMMAND"},
        {{"frob"}, "unknown command 'frob'"},
        {{"read"}, "no target"},
        {{"read", "--com", "/dev/null", "--usb", "1"}, "only one of --usb, --com and --face"},
        {{"read", "--com", "/dev/null", "--addr", "4"}, "--addr must be 0, 1, 2 or 3"},
        {{"read", "--usb", "1", "--addr", "1"}, "--addr goes with --com"},
        {{"read", "--com", "/dev/null", "--pass", "x"}, "--pass goes with --face"},
        {{"read", "--com"}, "option '--com' needs a value"},
        {{"read", "--com", "/dev/null", "--json"}, "unknown option '--json'"},
        {{"read", "--com", "/dev/null", "extra"}, "unexpected argument 'extra'"},
        {{"write", "--com", "/dev/null"}, "missing argument"},
        {{"write", "--com", "/dev/null", "/nonexistent/file.json"}, "cannot read /nonexistent/file.json"},
        {{"firmware", "--face", "127.0.0.1", image}, "firmware is loaded over USB"},
        {{"firmware", "--com", "/dev/null", "/nonexistent.bin"}, "cannot read the image"},
        {{"devices"}, "give one of --usb and --com"},
        {{"devices", "--usb", "--com"}, "give one of --usb and --com"},
        {{"emit", "--com", "/dev/null", "--data", "01", "--copy-uid"}, "--data or --copy-uid, not both"},
        {{"emit", "--com", "/dev/null", "--data", "XYZ"}, "--data must be up to 32 hexadecimal digits"},
        {{"emit", "--com", "/dev/null", "--target-level", "sl2"}, "--target-level must be sl1 or sl3"},
        {{"emit", "--com", "/dev/null", "--crypto-a", "0102030405060708"}, "--crypto-a must be up to 12"},
        {{"emit", "--face", "127.0.0.1"}, "needs a USB reader (--usb) or a reader on a line (--com)"},
        {{"cards", "--com", "/dev/null", "--count", "0"}, "--count must be a positive number"},
        {{"face", "wave", "--face", "127.0.0.1"}, "unknown face command 'wave'"},
        {{"face", "info", "--com", "/dev/null"}, "unknown option '--com'"},
        {{"service", "pause"}, "unknown service command 'pause'"},
        {{"sdk", "everything"}, "unknown sdk command 'everything'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(Run(c.args), 2);
        EXPECT_TRUE(err.contains(QLatin1String(c.message))) << err.toStdString();
    }
    EXPECT_TRUE(Commands().empty());
}

TEST_F(CliTest, EveryCommandHasHelp) {
    for (const char* command :
         {"devices", "read", "write", "reset", "firmware", "cards", "emit", "face", "service", "sdk"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Run({command, "--help"}), 0);
        EXPECT_TRUE(out.startsWith(QStringLiteral("usage: kvcfg %1").arg(QLatin1String(command))))
            << out.toStdString();
    }
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_TRUE(out.contains(QLatin1String("Exit status")));
}

} // namespace
