#include "KvReaderApiThreads.h"

#include <utility>

#include "KvReaderApi.h"

TCardSearch::TCardSearch(TKV_ENDPOINT_TYPE EndpointType, QByteArray EndpointAddress, std::uint8_t DevAddress,
                         TCardFind OnCardFind, TOnError OnError)
    : EndpointType_(EndpointType), EndpointAddress_(std::move(EndpointAddress)), DevAddress_(DevAddress),
      OnCardFind_(std::move(OnCardFind)), OnError_(std::move(OnError)) {}

TCardSearch::~TCardSearch() {
    terminated_ = true;
    if (thread_.joinable()) {
        if (IsSearchThread())
            thread_.detach();
        else
            thread_.join();
    }
}

void TCardSearch::Start() {
    thread_ = std::thread([this] { Execute(); });
}

void TCardSearch::Stop() {
    terminated_ = true;
    if (thread_.joinable() && !IsSearchThread())
        thread_.join();
}

void TCardSearch::Execute() {
    const TPKV_ENDPOINT endpoint{EndpointType_, EndpointAddress_.constData()};
    try {
        while (!terminated_) {
            TKV_STATUS_TYPE status = 0;
            std::uint8_t pins = 0;
            TKV_CARD_INFO card{};
            TKV_CARD_MEMORY memory{};
            FlastError = KvSdk.KV_GetStatus(&endpoint, DevAddress_, &status, &pins, &card, &memory);
            if (FlastError != KV_SUCCESS) {
                if (!terminated_ && OnError_)
                    OnError_(FlastError);
                break;
            }
            if (!terminated_ && OnCardFind_)
                OnCardFind_(status, pins, card, memory);
        }
    } catch (...) {
        // A failing handler ends the search like a failing poll; nothing may leave the thread.
    }
    finished_ = true;
}
