// Registration of the settings and card commands on a simulated reader.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/reader_state.h"
#include "reader/simulated_reader.h"

namespace kvsim {

// Registers a handler that records its request and applies the reply cuts of `state`.
void on_recorded(simulated_reader& reader, reader_state& state, std::uint8_t command, bool enciphered,
                 simulated_reader::handler run);

// set_cards_mask, profiles, write_codogramm, start_codogramm, set_control_output_state,
// settings_access, read_settings_block, write_settings_block.
void install_settings_commands(simulated_reader& reader, reader_state& state);
// get_status and the block, field, ISO and MIFARE commands.
void install_card_commands(simulated_reader& reader, reader_state& state);

// The answer to the simple card poll (address, 15 - address): one zero byte without a
// card, else the card type and seven UID bytes.
std::vector<std::uint8_t> answer_card_poll(reader_state& state);
// Whether `bytes` are exactly the simple card poll of some address.
bool is_card_poll(const std::vector<std::uint8_t>& bytes);

} // namespace kvsim
