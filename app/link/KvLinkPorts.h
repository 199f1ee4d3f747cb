// The link's serial and HID channels, made with the link's own port settings.
#pragma once

#include "communication/abstract_io_interface.h"

#include <exception>
#include <memory>
#include <string>

// Time-outs of the COM channel: 9600 8N1, an answer ends after a 300 ms gap or 1000 ms in all.
inline constexpr unsigned KvComIntervalMs = 300;
inline constexpr unsigned KvComTotalMs = 1000;
inline constexpr unsigned KvComWriteTotalMs = 1000;
// A whole answer, however it trickles in: the first byte within the total time-out, the rest soon
// after (a 64-byte answer takes 67 ms at 9600 baud).
inline constexpr unsigned KvComAnswerMs = 2 * KvComTotalMs;
// How long one HID input report is waited for.
inline constexpr unsigned KvHidReadMs = 2000;

std::unique_ptr<communication::basic_connection> KvMakeComPort(const std::string& portName);
std::unique_ptr<communication::basic_connection> KvMakeHidDevice(const std::string& devicePath);

// Why a port or device could not be opened, as "cannot open PATH: REASON" (no such file, permission
// denied, busy, not a serial port, not a reader's HID device).
std::string KvOpenFailureText(const std::exception& failure, const std::string& name, bool serial);
