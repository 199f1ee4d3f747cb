// One overlapped read or write on a device handle, waited for with a bound, as the Windows
// serial and HID backends both do it. Windows only; include only from *_windows.cpp.
#pragma once

#include <windows.h>

#include "communication/io_status.h"

namespace communication::detail {

// Opening a device path: a path that is not there is not_found, anything else busy.
inline open_status status_of_open_error(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? open_status::not_found
                                                                          : open_status::busy;
}

// Starts an operation with `start(OVERLAPPED*)` on the manual-reset `event` and waits up to
// `wait_ms` for it. One still pending then is cancelled and waited for, since its buffer and
// OVERLAPPED belong to the caller; if it completed before the cancel reached it, its result
// stands. `status_of` maps the system error of a failed operation.
template <typename Start>
io_result overlapped_transfer(HANDLE file, HANDLE event, Start start, DWORD wait_ms,
                              io_status (*status_of)(DWORD)) {
    OVERLAPPED operation{};
    operation.hEvent = event;
    if (!start(&operation) && ::GetLastError() != ERROR_IO_PENDING)
        return {status_of(::GetLastError()), 0};
    const bool gave_up = ::WaitForSingleObject(event, wait_ms) != WAIT_OBJECT_0;
    if (gave_up)
        ::CancelIoEx(file, &operation);
    DWORD done = 0;
    // A driver's time-out completes the operation with what came: Windows reports that as
    // success, Wine as ERROR_TIMEOUT.
    if (::GetOverlappedResult(file, &operation, &done, TRUE) || ::GetLastError() == ERROR_TIMEOUT)
        return {io_status::ok, done};
    const DWORD error = ::GetLastError();
    if (gave_up && error == ERROR_OPERATION_ABORTED)
        return {io_status::timed_out, 0};
    return {status_of(error), 0};
}

} // namespace communication::detail
