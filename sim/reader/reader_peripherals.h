// The boot loader and the fingerprint module that every simulated reader carries.
#pragma once

#include "reader/boot_loader.h"
#include "reader/fingerprint_module.h"
#include "reader/simulated_reader.h"

namespace kvsim {

struct reader_peripherals {
    boot_loader boot;
    fingerprint_module fingerprint;
};

// Registers the peripherals' commands with `reader`; they live as long as the reader.
void install_peripherals(simulated_reader& reader);
// The peripherals of a reader made with them. Change them under simulated_bus::hold()
// while a master may talk to the reader.
reader_peripherals& peripherals_of(simulated_reader& reader);

} // namespace kvsim
