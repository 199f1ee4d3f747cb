#include "reader/cards/mifare_plus.h"

#include <algorithm>

namespace kvsim::cards {

namespace {

constexpr std::uint8_t write_perso_command = 0xA8;
constexpr std::uint8_t commit_perso_command = 0xAA;
constexpr std::uint8_t reset_auth_command = 0x78;
constexpr std::size_t write_perso_length = 19;

std::uint8_t classic_sak(mifare_plus::size kind) {
    return kind == mifare_plus::size::four_k ? 0x18 : 0x08;
}

std::uint16_t atqa_of(mifare_plus::size kind, std::size_t uid_length) {
    const std::uint16_t base = kind == mifare_plus::size::four_k ? 0x0002 : 0x0004;
    return uid_length == 7 ? static_cast<std::uint16_t>(base | 0x0040) : base;
}

} // namespace

mifare_plus::mifare_plus(size kind, variant model, int level, std::vector<std::uint8_t> uid)
    : card(uid), kind_(kind), model_(model), level_(level),
      memory_(32, kind == size::four_k ? 8 : 0, uid, classic_sak(kind), atqa_of(kind, uid.size())) {}

std::uint8_t mifare_plus::sak() const {
    return level_ == 1 ? classic_sak(kind_) : 0x20;
}

std::uint16_t mifare_plus::atqa() const {
    return atqa_of(kind_, uid().size());
}

std::vector<std::uint8_t> mifare_plus::ats() const {
    // Historical bytes C1 05 .. identify the family: 00 35 C7 for Plus S, 01 BC D6 for Plus X.
    if (model_ == variant::s)
        return {0x0C, 0x75, 0x77, 0x80, 0x02, 0xC1, 0x05, 0x2F, 0x2F, 0x00, 0x35, 0xC7};
    return {0x0C, 0x75, 0x77, 0x80, 0x02, 0xC1, 0x05, 0x2F, 0x2F, 0x01, 0xBC, 0xD6};
}

std::uint8_t mifare_plus::type_code() const {
    if (level_ == 1)
        return kind_ == size::four_k ? 10 : 9;
    return 13;
}

aes_key mifare_plus::key(std::uint16_t key_number) const {
    if (auto found = keys_.find(key_number); found != keys_.end())
        return found->second;
    aes_key blank;
    blank.fill(0xFF);
    return blank;
}

bool mifare_plus::valid_key_number(std::uint16_t key_number) const {
    if (key_number >= card_master_key && key_number <= sl1_authentication_key)
        return true;
    return key_number >= first_sector_key && key_number < first_sector_key + 2 * memory_.sector_count();
}

outcome mifare_plus::authenticate_classic(std::uint8_t block, key_slot key, const classic_key& value) {
    if (level_ != 1)
        return outcome::denied;
    return memory_.authenticate(block, key, value);
}

outcome mifare_plus::authenticate_aes(std::uint16_t key_number, const aes_key& value) {
    memory_.forget();
    if (level_ == 0 || !valid_key_number(key_number) || key(key_number) != value)
        return outcome::denied;
    if (level_ == 1) {
        if (key_number == level3_switch_key) {
            // The switch takes effect at once; the card must be activated again.
            level_ = 3;
            leave_field_state();
            return outcome::done;
        }
        return key_number == sl1_authentication_key ? outcome::done : outcome::denied;
    }
    if (key_number >= first_sector_key) {
        const std::size_t offset = key_number - first_sector_key;
        memory_.open_sector(offset / 2, offset % 2 == 0 ? key_slot::a : key_slot::b);
    }
    return outcome::done;
}

outcome mifare_plus::authenticate_block(std::uint8_t block, const block_keys& keys) {
    if (level_ == 1)
        return memory_.authenticate(block, keys.classic_slot, keys.classic);
    if (level_ == 0 || block >= memory_.block_count())
        return outcome::denied;
    const auto number = static_cast<std::uint16_t>(first_sector_key + 2 * mifare_memory::sector_of(block) +
                                                   (keys.aes_slot == key_slot::b ? 1 : 0));
    return authenticate_aes(number, keys.aes);
}

outcome mifare_plus::read_block(std::uint8_t block, block_data& out) {
    return level_ == 0 ? outcome::denied : memory_.read(block, out);
}

outcome mifare_plus::write_block(std::uint8_t block, const block_data& data) {
    return level_ == 0 ? outcome::denied : memory_.write(block, data);
}

std::optional<std::vector<std::uint8_t>> mifare_plus::exchange(const std::vector<std::uint8_t>& command) {
    if (!layer4_active() || command.empty())
        return std::nullopt;
    switch (command[0]) {
    case write_perso_command:
        return write_perso(command);
    case commit_perso_command:
        return commit_perso();
    case reset_auth_command:
        if (level_ != 3)
            return std::vector<std::uint8_t>{status_not_allowed};
        memory_.forget();
        return std::vector<std::uint8_t>{status_ok};
    default:
        return std::vector<std::uint8_t>{status_not_allowed};
    }
}

std::vector<std::uint8_t> mifare_plus::write_perso(const std::vector<std::uint8_t>& command) {
    if (level_ != 0)
        return {status_not_allowed};
    if (command.size() != write_perso_length)
        return {status_length};
    const auto address = static_cast<std::uint16_t>(command[1] | (command[2] << 8));
    aes_key value;
    std::copy_n(command.begin() + 3, value.size(), value.begin());
    if (address < memory_.block_count()) {
        if (address == 0)
            return {status_invalid_address};
        memory_.raw(address) = value;
    } else if (valid_key_number(address)) {
        keys_[address] = value;
    } else {
        return {status_invalid_address};
    }
    return {status_ok};
}

std::vector<std::uint8_t> mifare_plus::commit_perso() {
    if (level_ != 0)
        return {status_not_allowed};
    for (auto mandatory : {card_master_key, card_configuration_key, level3_switch_key})
        if (!keys_.contains(mandatory))
            return {status_not_allowed};
    level_ = 1;
    leave_field_state();
    return {status_ok};
}

} // namespace kvsim::cards
