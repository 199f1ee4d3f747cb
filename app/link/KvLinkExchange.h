// One request and its answer over a COM port or USB HID device of the program's link, for the
// direct link and the firmware loader alike: the line is cleared, the request goes out and into
// the frame trace, and the answer is read as it arrives. Whether the answer is good, and the
// words that say why not, stay with the caller.
#pragma once

#include "KvLinkTypes.h"

#include "communication/abstract_io_interface.h"
#include "errors/api_error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class TKvExchangeEnd {
    Answered,    // bytes came; the caller's answer check judges them
    Silent,      // nothing came, after every try
    Interrupted, // a silent HID reader was not asked again: the caller wants to stop
    WriteFailed, // the HID report did not go out: not taken, or the channel raised
    // The channel raised: over COM at any step, keeping the bytes that came before; over HID
    // while reading on the last try.
    PortFailed,
};

struct TKvExchangeResult {
    TKvExchangeEnd End = TKvExchangeEnd::Answered;
    std::size_t Received = 0;
    // COM: the answer's time was up before the length it announces was in.
    bool Cut = false;
    // The channel's own words on a failure; empty when it raised nothing.
    std::string What;
    // The failure's api_error when the channel raised one.
    std::optional<kv::errors::api_error> Error;
};

struct TKvExchangeRules {
    unsigned ComAnswerMs = 0; // the whole answer over COM, from the request on
    unsigned HidReadMs = 0;   // one input report
    int HidTries = 1;         // how often in all a silent HID reader is asked
    // Asked before a silent HID reader is asked again; true stops.
    std::function<bool()> Stop;
};

// Over a channel that reads whole reports (HID) the request is one output report; otherwise the
// channel is a byte stream (COM), read until the answer's announced length is in. The request
// is traced once it went out, the answer whenever bytes came.
TKvExchangeResult KvLinkExchange(communication::basic_connection& channel,
                                 const std::vector<std::uint8_t>& frame, THidBlock& answer,
                                 const TKvExchangeRules& rules);
