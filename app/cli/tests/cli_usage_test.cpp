// Usage errors end with status 2 and the reason before any reader hears a frame; --help
// describes every command.
#include "cli_fixture.h"

#include "KvCliArgs.h"
#include "kvsim_options.h"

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

// A value after "=" reaches the reader as one after a space does.
TEST_F(CliTest, OptionValueMayFollowAnEqualsSign) {
    const QJsonObject spaced = ReadJson(Com() + QStringList{"--addr", "0"});
    ASSERT_FALSE(spaced.isEmpty());
    EXPECT_EQ(ReadJson({"--com=" + Port(), "--addr=0"}), spaced);
}

TEST_F(CliTest, OptionFormsAreCheckedBeforeAnyReaderIsReached) {
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"devices", "--usb=1"}, "option '--usb' takes no value"},
        {{"read", "--com", "/dev/null", "--com", "/dev/null"}, "option '--com' given twice"},
        {{"read", "--com=/dev/null", "--com", "/dev/null"}, "option '--com' given twice"},
        {{"read", "-x", "--com", "/dev/null"}, "unknown option '-x'"},
        {{"read", "--bogus=1", "--com", "/dev/null"}, "unknown option '--bogus'"},
        // "--" ends the options: what follows is an argument, whatever it looks like.
        {{"read", "--com", "/dev/null", "--", "--addr"}, "unexpected argument '--addr'"},
        // The sub-command's own options: here --usb is a switch.
        {{"sdk", "endpoints", "--usb", "x"}, "unexpected argument 'x'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(Run(c.args), 2);
        EXPECT_TRUE(err.contains(QLatin1String(c.message))) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String("usage: kvcfg ") + c.args.front()))
            << "the command's help follows";
    }
    EXPECT_TRUE(Commands().empty());
}

// --help wins over a line that is otherwise wrong, but a "--help" that is an option's value is
// only a value.
TEST_F(CliTest, HelpAnywhereButAsAValue) {
    for (const QStringList& args :
         {QStringList{"write", "--help"}, QStringList{"read", "--com", Port(), "-h"},
          QStringList{"sdk", "endpoints", "--help"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        EXPECT_EQ(Run(args), 0);
        EXPECT_TRUE(out.startsWith(QLatin1String("usage: kvcfg ") + args.front())) << out.toStdString();
    }
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(Run({"read", "--com", "--help"}), 1) << "a port named --help does not open";
    EXPECT_TRUE(out.isEmpty());
}

// A command taking an option several times gets every value, in the order given, whichever form.
TEST(CliArgs, RepeatableOptionKeepsEveryValueInOrder) {
    const std::vector<TKvCliOption> options{{"--com", "PORT", true}, {"--json"}};
    TKvCliArgs args;
    QString error;
    ASSERT_TRUE(args.Parse({"--com", "a", "--json", "--com=b", "file", "--com", "--c"}, options, 1, error))
        << error.toStdString();
    EXPECT_EQ(args.Values("--com"), (QStringList{"a", "b", "--c"}));
    EXPECT_TRUE(args.Has("--json"));
    EXPECT_EQ(args.Positionals(), QStringList{"file"});
}

// kvcfg and kvsim read their lines with one parser and refuse a line in the same words; the
// options named are those both programs have.
TEST_F(CliTest, KvcfgAndKvsimRefuseALineAlike) {
    const struct {
        QStringList line;
        const char* error;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x=1"}, "unknown option '-x'"},
        {{"--trace-secrets=1"}, "option '--trace-secrets' takes no value"},
        {{"--trace"}, "option '--trace' needs a value"},
        {{"extra"}, "unexpected argument 'extra'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.join(' ').toStdString());
        EXPECT_EQ(Run(QStringList{"sdk", "endpoints"} + c.line), 2);
        EXPECT_TRUE(err.startsWith(QStringLiteral("kvcfg: %1\n").arg(QLatin1String(c.error))))
            << err.toStdString();
        std::vector<std::string> line;
        for (const QString& arg : c.line)
            line.push_back(arg.toStdString());
        EXPECT_EQ(kvsim::parse_options(line).error, c.error);
    }
}

} // namespace
