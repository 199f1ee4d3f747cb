#include "KvLinkExchange.h"

#include "KvLinkFrame.h"
#include "KvLinkTrace.h"

#include <chrono>
#include <exception>

namespace {

using clock = std::chrono::steady_clock;

// A failure of the channel, in its own words.
void Record(TKvExchangeResult& result, TKvExchangeEnd end, const std::exception& failure) {
    result.End = end;
    result.What = failure.what();
    if (const auto* api = dynamic_cast<const kv::errors::api_exception*>(&failure))
        result.Error = static_cast<kv::errors::api_error>(api->code().value());
}

void TraceRequest(const communication::basic_connection& channel, kv::trace::transport via,
                  const std::vector<std::uint8_t>& frame) {
    if (auto* capture = kv::trace::active()) [[unlikely]]
        KvTraceRequest(*capture, channel.name(), via, frame);
}

// Each read takes whatever has arrived; the exchange ends once the frame announced is complete
// instead of waiting out the interval time-out. Bytes read beyond it answer no later request:
// that one purges the line first. A reader that drips its answer a byte at a time is cut off
// when the whole answer's time is up.
void ExchangeCom(communication::basic_connection& port, const std::vector<std::uint8_t>& frame,
                 THidBlock& answer, unsigned answerMs, TKvExchangeResult& result) {
    port.purge(communication::purge_mode::both);
    port.write(frame.data(), frame.size());
    TraceRequest(port, kv::trace::transport::serial, frame);
    const auto deadline = clock::now() + std::chrono::milliseconds(answerMs);
    while (result.Received < answer.size()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0) {
            result.Cut = true;
            return;
        }
        const std::size_t n =
            port.read_arrived(answer.data() + result.Received, answer.size() - result.Received,
                              static_cast<unsigned>(left.count()));
        if (n == 0) {
            // Silence by the port's own time-out is no cut; the answer's time running out is.
            result.Cut = clock::now() >= deadline;
            return;
        }
        result.Received += n;
        if (result.Received >= 2 && result.Received >= KvAnnouncedLength(answer[1]))
            return;
    }
}

// One output report out, one input report in. A read that fails is taken as silence while tries
// are left.
void ExchangeHid(communication::basic_connection& device, const std::vector<std::uint8_t>& frame,
                 THidBlock& answer, const TKvExchangeRules& rules, TKvExchangeResult& result) {
    for (int attempt = 0; attempt < rules.HidTries; ++attempt) {
        if (attempt > 0 && rules.Stop && rules.Stop()) {
            result = {};
            result.End = TKvExchangeEnd::Interrupted;
            return;
        }
        try {
            if (device.write(frame.data(), frame.size()) == 0) {
                result.End = TKvExchangeEnd::WriteFailed;
                return;
            }
        } catch (const std::exception& e) {
            Record(result, TKvExchangeEnd::WriteFailed, e);
            return;
        }
        TraceRequest(device, kv::trace::transport::hid, frame);
        try {
            result = {};
            result.Received = device.read_arrived(answer.data(), answer.size(), rules.HidReadMs);
        } catch (const std::exception& e) {
            Record(result, TKvExchangeEnd::PortFailed, e);
        }
        if (result.Received > 0)
            return;
    }
}

} // namespace

TKvExchangeResult KvLinkExchange(communication::basic_connection& channel,
                                 const std::vector<std::uint8_t>& frame, THidBlock& answer,
                                 const TKvExchangeRules& rules) {
    TKvExchangeResult result;
    const bool hid = channel.reads_whole_reports();
    try {
        if (hid)
            ExchangeHid(channel, frame, answer, rules, result);
        else
            ExchangeCom(channel, frame, answer, rules.ComAnswerMs, result);
    } catch (const std::exception& e) {
        Record(result, TKvExchangeEnd::PortFailed, e);
    }
    if (result.Received > 0) {
        if (auto* capture = kv::trace::active()) [[unlikely]]
            KvTraceAnswer(*capture, channel.name(),
                          hid ? kv::trace::transport::hid : kv::trace::transport::serial, frame,
                          answer.data(), result.Received);
    } else if (result.End == TKvExchangeEnd::Answered) {
        result.End = TKvExchangeEnd::Silent;
    }
    return result;
}
