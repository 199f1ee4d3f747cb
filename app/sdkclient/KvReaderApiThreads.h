// The card search thread: polls the reader's status as fast as the library answers and
// hands every reading to the facade, which turns changes into card events. A failing
// poll is reported once and ends the search.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include <QByteArray>

#include "KvReaderApiType.h"

class TCardSearch {
public:
    using TCardFind =
        std::function<void(TKV_STATUS_TYPE, std::uint8_t, const TKV_CARD_INFO&, const TKV_CARD_MEMORY&)>;
    using TOnError = std::function<void(std::uint32_t Err)>;

    TCardSearch(TKV_ENDPOINT_TYPE EndpointType, QByteArray EndpointAddress, std::uint8_t DevAddress,
                TCardFind OnCardFind, TOnError OnError);
    // Stops and waits for the thread.
    ~TCardSearch();
    TCardSearch(const TCardSearch&) = delete;
    TCardSearch& operator=(const TCardSearch&) = delete;

    void Start();
    // Asks the thread to end; it checks before every event it raises.
    void Terminate() { terminated_ = true; }
    // Terminates and waits until the thread has ended, unless called from the thread itself
    // (an event handler), which cannot wait for itself.
    void Stop();
    bool Finished() const { return finished_; }
    bool IsSearchThread() const { return std::this_thread::get_id() == thread_.get_id(); }
    std::uint32_t LastError() const { return FlastError; }

private:
    void Execute();

    TKV_ENDPOINT_TYPE EndpointType_;
    QByteArray EndpointAddress_;
    std::uint8_t DevAddress_;
    TCardFind OnCardFind_;
    TOnError OnError_;
    std::atomic<std::uint32_t> FlastError{0};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};
