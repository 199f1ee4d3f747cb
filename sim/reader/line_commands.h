// Commands a test gives a simulated line while it serves, one a line of text:
//   card ADDRESS FAMILY [UID]  a fresh card in the reader's field (classic-1k, classic-4k,
//                              plus-4k, desfire; UID in hexadecimal, default 1A2B3C4D),
//                              or "none" to take the card away
//   pins ADDRESS VALUE         the input pins the status poll reports (0-255)
// The answer is "ok" or "error: " and the reason; the change is made before it is given.
#pragma once

#include <string>

#include "reader/simulated_bus.h"

namespace kvsim {

std::string run_line_command(simulated_bus& bus, const std::string& line);

} // namespace kvsim
