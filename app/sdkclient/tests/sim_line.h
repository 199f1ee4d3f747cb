// One simulated reader (bus address 0) on a pseudo-terminal, whose slave path the facade
// uses as a serial endpoint address; and a workstation service whose state the test sets.
#pragma once

#include <memory>

#include <QByteArray>

#include "KvServiceControl.h"
#include "reader/cards/card.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

struct TSimLine {
    kvsim::simulated_bus bus;
    kvsim::simulated_reader& reader = bus.attach(0);
    kvsim::pty_reader pty{bus};
    QByteArray address = QByteArray::fromStdString(pty.path());

    template <typename Card> std::shared_ptr<Card> place(std::shared_ptr<Card> card) {
        auto hold = bus.hold();
        reader.state().place(card);
        return card;
    }
    void remove() {
        auto hold = bus.hold();
        reader.state().remove();
    }
};

struct TServiceStub final : TServiceControl {
    TServiceState state = TServiceState::Stopped;
    TServiceState QueryState(const QString&) override { return state; }
    bool Start(const QString&) override { return false; }
    bool Stop(const QString&) override { return false; }
};

struct TKvReaderBaseTestAccess {
    static void SetLastError(class TKvReaderBase& facade, std::uint32_t code);
};
