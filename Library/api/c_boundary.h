// Every exported function runs its body through `guarded`: whatever is raised inside
// becomes a result code here, and nothing else crosses the C boundary.
#pragma once

#include <new>
#include <stdexcept>

#include "errors/api_error.h"
#include "errors/to_result.h"
#include "kvsdk.h"
#include "rbus/rbus_message.h"

namespace kv {

template <typename Body> KV_RESULT guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const errors::api_exception& e) {
        return errors::to_result(e.code());
    } catch (const rbus::payload_range_error&) {
        // A reply shorter than its layout is a malformed message.
        return errors::to_result(errors::api_error::message_length_error);
    } catch (...) {
        return KV_FAIL;
    }
}

} // namespace kv
