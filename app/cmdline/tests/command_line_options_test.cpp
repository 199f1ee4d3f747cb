// The option table parser kvcfg and kvsim share: which argument a refusal names, and what a
// line that is taken leaves to the program.
#include "CommandLineOptions.h"

#include <gtest/gtest.h>

namespace {

const std::vector<TCommandLineOption> Table{
    {"--com", "PORT"},
    {"--json"},
    {"--help", nullptr, false, "-h"},
    {"--level", "L", false, nullptr, "sl1 sl2 sl3"},
    {"--only", "W", false, nullptr, "yes"},
    {"--fault", "NAME", true},
};

// One positional argument, and one more that may follow.
bool Parse(TCommandLineArgs& args, const QStringList& line, QString& error) {
    return args.Parse(line, Table, 1, error, 1);
}

TEST(CommandLineOptions, RefusalNamesTheFirstFaultOfTheLine) {
    const struct {
        QStringList line;
        const char* error;
    } cases[] = {
        {{"f", "--bogus", "--com"}, "unknown option '--bogus'"},
        {{"f", "--json=1", "--bogus"}, "option '--json' takes no value"},
        {{"f", "-h=1"}, "option '-h' takes no value"},
        {{"f", "-x=1", "--json=1"}, "unknown option '-x'"},
        {{"f", "--com"}, "option '--com' needs a value"},
        {{"f", "-", "--fault"}, "option '--fault' needs a value"},
        {{"-h", "--help"}, "option '--help' given twice"},
        {{"f", "--level", "sl4"}, "--level must be sl1, sl2 or sl3"},
        {{"f", "--only=no"}, "--only must be yes"},
        {{"--json"}, "missing argument"},
        {{"f", "g", "h", "--json"}, "unexpected argument 'h'"},
        // After "--" nothing is an option, and so nothing is a faulty one.
        {{"f", "--", "--bogus", "--com"}, "unexpected argument '--com'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.join(' ').toStdString());
        TCommandLineArgs args;
        QString error;
        EXPECT_FALSE(Parse(args, c.line, error));
        EXPECT_EQ(error.toStdString(), c.error);
    }
}

TEST(CommandLineOptions, GivenKeepsTheLinesOrderUnderTheTablesNames) {
    TCommandLineArgs args;
    QString error;
    ASSERT_TRUE(Parse(args, {"--fault=a", "-", "-h", "--com", "-x", "--fault", "b", "--", "--json"}, error))
        << error.toStdString();
    const std::vector<std::pair<QString, QString>> given{
        {"--fault", "a"}, {"--help", ""}, {"--com", "-x"}, {"--fault", "b"}};
    EXPECT_EQ(args.Given(), given);
    EXPECT_EQ(args.Positionals(), (QStringList{"-", "--json"})) << "a lone '-' is an argument";
    EXPECT_TRUE(args.Has("--help"));
    EXPECT_FALSE(args.Has("-h"));
    EXPECT_EQ(args.Value("--fault"), "b");
}

// --help is honoured on a line that is otherwise refused.
TEST(CommandLineOptions, OptionsBeforeARefusalAreKept) {
    TCommandLineArgs args;
    QString error;
    EXPECT_FALSE(Parse(args, {"f", "--help", "--bogus"}, error));
    EXPECT_TRUE(args.Has("--help"));
    EXPECT_FALSE(Parse(args, {"f", "--level=sl9", "-h"}, error));
    EXPECT_TRUE(args.Has("--help"));
}

} // namespace
