// A workstation service held in memory: its state is what the test sets, and starting or
// stopping it moves it the way the service manager would.
#pragma once

#include "KvServiceControl.h"

#include <atomic>

class fake_service_control : public TServiceControl {
public:
    explicit fake_service_control(TServiceState state = TServiceState::Stopped) : state_(state) {}

    void set_state(TServiceState state) { state_ = state; }
    TServiceState state() const { return state_; }
    int starts() const { return starts_; }
    int stops() const { return stops_; }

    TServiceState QueryState(const QString&) override { return state_; }
    bool Start(const QString&) override {
        ++starts_;
        if (state_ == TServiceState::NotInstalled)
            return false;
        state_ = TServiceState::Running;
        return true;
    }
    bool Stop(const QString&) override {
        ++stops_;
        if (state_ == TServiceState::NotInstalled)
            return false;
        state_ = TServiceState::Stopped;
        return true;
    }

private:
    std::atomic<TServiceState> state_;
    std::atomic<int> starts_{0};
    std::atomic<int> stops_{0};
};
