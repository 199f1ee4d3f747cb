#include "KvCliProgressBar.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

// The loader's calls in the order it makes them: start with the total, steps with the
// position only, clear at the end.
TEST(CliProgressBar, FollowsTheLoadersCalls) {
    QString text;
    QTextStream out(&text);
    TKvCliProgressBar bar(out);
    const struct {
        std::int64_t cnt, total;
        const char* shows;
    } steps[] = {
        {0, 64, "\r[........................................] 0% 0/64 bytes"},
        {32, -1, "\r[####################....................] 50% 32/64 bytes"},
        {-1, 128, "\r[##########..............................] 25% 32/128 bytes"},
        {200, -1, "\r[########################################] 100% 128/128 bytes"},
        {0, 0, "\n"},
    };
    for (const auto& s : steps) {
        text.clear();
        bar.Update(s.cnt, s.total);
        EXPECT_EQ(text, QString::fromLatin1(s.shows)) << s.cnt << "/" << s.total;
    }
    text.clear();
    bar.Update(0, 0);
    EXPECT_EQ(text, QString()) << "nothing shown, nothing to end";
}

} // namespace
