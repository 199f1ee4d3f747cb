// Config.kvf with arbitrary contents: whatever load takes, save writes and a second load
// reads back the same values; and a file whose values did not change is left as it was.
#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "KvConf.h"
#include "KvConfStore.h"

namespace {

// Aborts so that the fuzzer records the input as a crash, with the broken invariant printed on
// stderr.
void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

struct folders {
    QTemporaryDir root;
    QString given = root.path() + QStringLiteral("/given");
    QString saved = root.path() + QStringLiteral("/saved");
};

// One temporary root serves the whole run; mkpath on each call recreates the folders if they are
// gone.
folders& work() {
    static folders f;
    if (!f.root.isValid())
        std::abort();
    QDir().mkpath(f.given);
    QDir().mkpath(f.saved);
    return f;
}

QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& f = work();
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TConfStore given(f.given);
    {
        QFile file(given.FilePath());
        require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size(),
                "fixture file not written");
    }
    TConf loaded;
    given.Load(loaded);
    // With the baseline equal to what was loaded, Save must leave the fuzz input byte for byte.
    given.SetBaseline(loaded);
    require(given.Save(loaded), "saving unchanged values failed");
    require(read_all(given.FilePath()) == text, "a file whose values did not change was rewritten");

    TConfStore fresh(f.saved);
    // Removing the previous input's file makes this a first save, which must write.
    QFile::remove(fresh.FilePath());
    require(fresh.Save(loaded), "saving to a new file failed");
    TConf reloaded;
    TConfStore again(f.saved);
    again.Load(reloaded);
    // Whatever Save writes must load back with no unreadable flag and no problems.
    require(!again.Unreadable() && again.Problems().isEmpty(), "a saved file did not load cleanly");
    require(reloaded == loaded, "load, save, load changed a value");
    return 0;
}
