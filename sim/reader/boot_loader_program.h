// The boot loader as the configuration program's firmware loader sees it: a normal answer
// to a block carries pause (1), stop (5) or any other status for "accepted"; resume answers
// status 11 with the block it wants next; error answers carry the statuses below.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "reader/boot_loader.h"

namespace kvsim::program_boot {

inline constexpr std::uint8_t status_pause = boot_loader::mode_busy;
inline constexpr std::uint8_t status_stop = boot_loader::mode_done;
inline constexpr std::uint8_t status_accepted = boot_loader::mode_send_block;
inline constexpr std::uint8_t status_resumed = boot_loader::mode_send_block;

inline constexpr std::uint8_t error_model = boot_loader::code_wrong_model;
inline constexpr std::uint8_t error_device = boot_loader::code_wrong_device;
inline constexpr std::uint8_t error_not_in_boot = boot_loader::code_not_in_boot;
inline constexpr std::uint8_t error_decode_block = 0x08;
inline constexpr std::uint8_t error_num_block = boot_loader::code_repeat_block;
inline constexpr std::uint8_t error_cs_block = 0x0B;

// Answers the program's reader gives: a mode switch it already made is refused with code 6.
void answer_as_program_reader(boot_loader& boot);

// Fault: the boot loader answers every block with its status alone (a 5-byte frame) and
// stores nothing. Replaces the boot loader's block handler for the reader's lifetime.
void answer_blocks_short(simulated_reader& reader);

// Queues `answers` for the writes from block `index` on and the resume requests between
// them; the blocks before `index` are accepted and stored as the boot loader does on its
// own. A pause answered from here does not store its block.
void answer_from_block(boot_loader& boot, std::uint16_t index,
                       std::initializer_list<boot_loader::answer> answers);

} // namespace kvsim::program_boot
