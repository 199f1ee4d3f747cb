// kvcfg run in-process against simulated readers on a pseudo-terminal: the test sees what the
// tool printed, its exit status, and every frame the readers received.
#pragma once

#include "KvCliContext.h"
#include "KvServiceControl.h"

#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

struct TServiceStub final : TServiceControl {
    TServiceState state = TServiceState::Stopped;
    bool answer = true;
    TServiceState QueryState(const QString&) override { return state; }
    bool Start(const QString&) override { return answer; }
    bool Stop(const QString&) override { return answer; }
};

class CliTest : public ::testing::Test {
protected:
    CliTest();

    // Runs kvcfg with `args`; what it printed lands in `out` and `err`.
    int Run(const QStringList& args);
    QJsonObject ReadJson(const QStringList& target);
    // A JSON file in the temporary folder.
    QString File(const QString& name, const QByteArray& content);

    QString Port() const { return QString::fromStdString(line->path()); }
    QStringList Com() const { return {"--com", Port()}; }
    kvsim::simulated_reader& Reader() { return *reader; }
    std::vector<std::uint8_t> Commands() {
        auto hold = bus.hold();
        return reader->commands_seen();
    }
    std::vector<std::uint8_t> Bank(std::uint8_t bank) {
        auto hold = bus.hold();
        return reader->state().settings.stored(bank);
    }
    // Puts bytes into the reader's committed settings at `offset` of bank 0.
    void Preset(std::size_t offset, std::vector<std::uint8_t> bytes);

    kvsim::simulated_bus bus;
    kvsim::simulated_reader* reader = nullptr;
    std::unique_ptr<kvsim::pty_reader> line;
    QTemporaryDir dir;
    std::shared_ptr<TServiceStub> service = std::make_shared<TServiceStub>();
    // When set, the face terminal deadline of each command instead of the product's.
    int faceCommandDeadlineMs = 0;
    // What SIGINT or SIGTERM sets in the program: the signal's number.
    std::atomic<int> interrupt{0};
    QString out;
    QString err;
};
