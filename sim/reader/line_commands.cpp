#include "reader/line_commands.h"

#include <charconv>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "reader/cards/mifare_classic.h"
#include "reader/cards/mifare_plus.h"
#include "reader/cards/simple_cards.h"

namespace kvsim {

namespace {

using bytes = std::vector<std::uint8_t>;

std::optional<unsigned> number(const std::string& text, unsigned high) {
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value > high)
        return std::nullopt;
    return value;
}

std::optional<bytes> uid_of(const std::string& text) {
    if (text.size() != 8 && text.size() != 14)
        return std::nullopt;
    bytes uid;
    for (std::size_t n = 0; n < text.size(); n += 2) {
        unsigned byte = 0;
        const char* first = text.data() + n;
        const auto [ptr, ec] = std::from_chars(first, first + 2, byte, 16);
        if (ec != std::errc() || ptr != first + 2)
            return std::nullopt;
        uid.push_back(static_cast<std::uint8_t>(byte));
    }
    return uid;
}

std::shared_ptr<cards::card> card_named(const std::string& family, bytes uid) {
    using cards::mifare_classic;
    using cards::mifare_plus;
    if (family == "classic-1k")
        return std::make_shared<mifare_classic>(mifare_classic::size::one_k, std::move(uid));
    if (family == "classic-4k")
        return std::make_shared<mifare_classic>(mifare_classic::size::four_k, std::move(uid));
    if (family == "plus-4k")
        return std::make_shared<mifare_plus>(mifare_plus::size::four_k, mifare_plus::variant::x, 1,
                                             std::move(uid));
    if (family == "desfire")
        return std::make_shared<cards::desfire>(std::move(uid));
    return nullptr;
}

std::string place_card(simulated_bus& bus, std::uint8_t address, std::istringstream& words) {
    std::string family, uid_text, extra;
    words >> family >> uid_text >> extra;
    if (!extra.empty())
        return "error: too many words";
    auto hold = bus.hold();
    auto& state = bus.reader(address).state();
    if (family == "none" && uid_text.empty()) {
        state.remove();
        return "ok";
    }
    const auto uid =
        uid_text.empty() ? std::optional<bytes>(bytes{0x1A, 0x2B, 0x3C, 0x4D}) : uid_of(uid_text);
    if (!uid)
        return "error: a UID is 4 or 7 bytes in hexadecimal";
    auto card = card_named(family, *uid);
    if (!card)
        return "error: unknown card family '" + family + "'";
    state.place(std::move(card));
    return "ok";
}

} // namespace

std::string run_line_command(simulated_bus& bus, const std::string& line) {
    std::istringstream words(line);
    std::string verb, address_text;
    words >> verb >> address_text;
    const auto address = number(address_text, 3);
    if (verb != "card" && verb != "pins")
        return "error: unknown command '" + verb + "'";
    if (!address)
        return "error: a bus address is 0-3";
    try {
        if (verb == "card")
            return place_card(bus, static_cast<std::uint8_t>(*address), words);
        std::string value_text, extra;
        words >> value_text >> extra;
        const auto value = number(value_text, 255);
        if (!value || !extra.empty())
            return "error: pins take one value 0-255";
        auto hold = bus.hold();
        bus.reader(static_cast<std::uint8_t>(*address)).pin_states() = static_cast<std::uint8_t>(*value);
        return "ok";
    } catch (const std::out_of_range&) {
        return "error: no reader at address " + address_text;
    }
}

} // namespace kvsim
