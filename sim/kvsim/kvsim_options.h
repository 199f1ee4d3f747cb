// What the simulator program is asked to simulate, read from its command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvsim {

// Which card lies in the readers' fields.
enum class card_family { none, classic_mini, classic_1k, classic_4k, plus_2k, plus_4k, ultralight, desfire };

struct fault_switches {
    bool silent = false;
    unsigned late_ms = 0;
    bool corrupt_crc = false;
    bool corrupt_data_crc = false;
    bool half_frame = false;
    bool other_command_first = false;
    bool refuse_write = false;
    bool refuse_commit = false;
    bool in_boot = false; // starts in its boot loader, as after an interrupted update
    // Another serial number than the one counted up: a factory fault, or a replaced board.
    std::optional<std::uint32_t> serial;
};

// Faults of one reader, named by its line (1-based, as printed) and bus address.
struct reader_fault {
    int line = 1;
    int address = 0;
    fault_switches faults;
};

struct options {
    bool help = false;
    int lines = 1;   // RS-485 lines, each on a pseudo-terminal of its own
    int readers = 1; // on each line, at addresses 0..readers-1
    std::uint8_t model = 15;
    std::uint8_t firmware_major = 3;
    std::uint8_t firmware_minor = 15;
    std::uint8_t hardware = 2;
    std::uint32_t serial = 0x00A1B2C3; // of the reader at address 0 of line 1; the others count up
    card_family card = card_family::none;
    int level = 1; // MIFARE Plus security level
    std::vector<std::uint8_t> uid{0x1A, 0x2B, 0x3C, 0x4D};
    bool in_boot = false;                    // the readers start in their boot loader
    bool boot_answers_as_sdk = false;        // otherwise as readers answer the configuration program
    fault_switches faults;                   // every reader on every line
    std::vector<reader_fault> reader_faults; // added to those of the reader named
    bool face = false;
    std::uint16_t face_port = 8090;
    std::string face_password = "40617395";
    std::string trace_path; // empty: no frame trace
    bool trace_secrets = false;
};

struct parse_result {
    options opts;
    std::string error; // empty when the command line was understood
};

// Takes "--opt value" and "--opt=value"; a later value overrides an earlier one, and faults add up.
parse_result parse_options(const std::vector<std::string>& args);

// The bash completion script of kvsim's options (the hidden `kvsim --completion bash`).
std::string completion_script();

// The text printed by --help and after a usage error.
const char* usage_text();

} // namespace kvsim
