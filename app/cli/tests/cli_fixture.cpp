/*
 * CliTest attaches one simulated reader at address 0 and exposes the bus on a pseudo-terminal. Run
 * calls KvCliRun in-process with a context whose streams fill out and err, whose config folder is
 * the temporary folder, and whose hooks zero the reader waits and shorten the boot waits, so the
 * tests stay fast. Preset patches bank 0 by reading the whole bank, copying bytes in at the offset
 * and storing it back, all under the bus hold.
 */
#include "cli_fixture.h"

#include "KvCliCommands.h"
#include "KvReaderConfig.h"
#include "KvReaderConfigThreads.h"

#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

#include <algorithm>

CliTest::CliTest() {
    reader = &bus.attach(0, kvsim::reader_identity{0x0A1B2C3D, 0x030F, 2, 15, 0x0000080F});
    line = std::make_unique<kvsim::pty_reader>(bus);
}

int CliTest::Run(const QStringList& args) {
    out.clear();
    err.clear();
    QTextStream o(&out);
    QTextStream e(&err);
    TKvCliContext ctx(o, e);
    ctx.configFolder = dir.path();
    ctx.service = service;
    ctx.interrupted = &interrupt;
    ctx.prepareConfig = [this](TKvReaderConfig& config) {
        // The deadline is replaced only when a test sets faceCommandDeadlineMs; at 0 the product's
        // deadline stays.
        if (faceCommandDeadlineMs > 0)
            config.StartCommandDeadline(faceCommandDeadlineMs);
        auto& w = config.Waits();
        w.AfterStopReadMs = 0;
        w.BeforeStartReadMs = 0;
        w.AfterWriteMs = 0;
    };
    ctx.prepareBoot = [](TBoot& boot) {
        auto& w = boot.Waits();
        w.RestartMs = 20;
        w.StopMs = 10;
        w.HidSettleMs = 10;
        w.PauseMs = 5;
        w.HidAnswerMs = 300;
    };
    // The streams are flushed after the run so that out and err hold everything before the status
    // is returned.
    const int status = KvCliRun(args, ctx);
    o.flush();
    e.flush();
    return status;
}

QJsonObject CliTest::ReadJson(const QStringList& target) {
    EXPECT_EQ(Run(QStringList{"read"} + target), 0) << err.toStdString();
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

QString CliTest::File(const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

void CliTest::Preset(std::size_t offset, std::vector<std::uint8_t> bytes) {
    auto hold = bus.hold();
    auto& memory = reader->state().settings;
    std::vector<std::uint8_t> bank = memory.stored(0);
    std::copy(bytes.begin(), bytes.end(), bank.begin() + static_cast<std::ptrdiff_t>(offset));
    EXPECT_TRUE(memory.store(0, bank));
}
