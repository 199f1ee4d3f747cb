// The firmware loader's hold on one channel of the link: the link's own COM port or HID
// device while it fits the name asked for, otherwise one the loader makes and owns.
#pragma once

#include "communication/abstract_io_interface.h"

#include <memory>
#include <string>

class TKvBootPort {
public:
    using TMaker = std::unique_ptr<communication::basic_connection> (*)(const std::string& name);

    explicit TKvBootPort(TMaker make) : FMake(make) {}

    void SetLinkDevice(communication::basic_connection* device) { FLink = device; }
    communication::basic_connection* LinkDevice() const { return FLink; }
    // The channel in use; null before the first OpenOn.
    communication::basic_connection* Device() const { return FInUse; }

    // Opens the channel on `name` unless it is already open there; a channel open on
    // another name is closed first. Throws what the connection throws.
    void OpenOn(const std::string& name);
    // Closes the channel in use; errors are ignored.
    void Close() noexcept;

private:
    TMaker FMake;
    communication::basic_connection* FLink = nullptr;
    std::unique_ptr<communication::basic_connection> FOwn;
    communication::basic_connection* FInUse = nullptr;
};
