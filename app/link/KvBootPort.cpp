#include "KvBootPort.h"

#include <exception>

void TKvBootPort::OpenOn(const std::string& name) {
    if (FInUse == nullptr)
        FInUse = FLink;
    if (FInUse != nullptr && FInUse->name() != name) {
        Close();
        FInUse = nullptr;
    }
    if (FInUse == nullptr) {
        if (FLink != nullptr && FLink->name() == name) {
            FInUse = FLink;
        } else {
            if (!FOwn || FOwn->name() != name)
                FOwn = FMake(name);
            FInUse = FOwn.get();
        }
    }
    if (!FInUse->is_open())
        FInUse->open();
}

void TKvBootPort::Close() noexcept {
    communication::basic_connection* device = FInUse != nullptr ? FInUse : FLink;
    if (device == nullptr)
        return;
    try {
        device->close();
    } catch (const std::exception&) {
        // a channel that cannot be closed cleanly is given up all the same
    }
}
