// The reader's boot loader: entered on request, it asks for the image block by block
// (mode 0x0B with the index it wants), says when it is busy (mode 1) and when the image
// is complete (mode 5), and keeps what it received. Scripted answers let a test make it
// busy, refuse a block (0xFE0A) or refuse the image (0xFE01, 0xFE02).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "reader/simulated_reader.h"

namespace kvsim {

class boot_loader {
public:
    static constexpr std::uint8_t mode_busy = 1;
    static constexpr std::uint8_t mode_done = 5;
    static constexpr std::uint8_t mode_send_block = 0x0B;
    static constexpr std::uint8_t code_wrong_model = 0x01;
    static constexpr std::uint8_t code_wrong_device = 0x02;
    static constexpr std::uint8_t code_repeat_block = 0x0A;
    // A boot command while the application runs.
    static constexpr std::uint8_t code_not_in_boot = 0x03;
    // The answer of enter_boot and leave_boot once the switch is made.
    static constexpr std::uint8_t switched = 6;

    struct answer {
        bool error = false;
        std::uint8_t code = 0; // mode, or the error code
        std::uint16_t index = 0;
        static answer mode(std::uint8_t m, std::uint16_t index = 0) { return {false, m, index}; }
        static answer refuse(std::uint8_t code, std::uint16_t index = 0) { return {true, code, index}; }
    };

    // Registers enter_boot (13), boot_get_state (12), boot_write_block (11) and the
    // leave command (14). The handlers hold `owner`, which keeps this object alive.
    void install(simulated_reader& reader, std::shared_ptr<void> owner = {});

    bool in_boot = false;
    // When set, the image is complete once it has this many bytes; otherwise a short
    // block ends it.
    std::optional<std::size_t> expected_size;
    // Answers given to the next state queries and block writes, before the boot loader's
    // own; a block answered from here is not stored unless the answer accepts it.
    std::deque<answer> script;
    // Answers enter_boot with this error code instead of switching.
    std::optional<std::uint8_t> refuse_enter;
    // As readers answer the configuration program: a switch to the mode already running is
    // refused with the code `switched`, and leaving is acknowledged with an empty answer.
    bool conflict_as_error = false;
    // Every state query and block write is answered "busy" (mode 1), as a boot loader that
    // hangs does; nothing written is stored.
    bool busy_forever = false;
    // As a real reader: while in its boot loader no application runs, so every other command is
    // answered "unknown command".
    bool hides_application = false;

    // A simulated image names the firmware it holds: it starts with these four bytes, then the
    // major and the minor version. A reader that leaves its boot loader with such an image whole
    // reports that version from then on.
    static constexpr std::uint8_t version_mark[4] = {'K', 'V', 'F', 'W'};
    static std::optional<std::uint16_t> version_of(const std::vector<std::uint8_t>& image);

    // What it received, and the block indexes written, in order.
    const std::vector<std::uint8_t>& image() const noexcept { return image_; }
    const std::vector<std::uint16_t>& blocks_written() const noexcept { return blocks_written_; }
    unsigned state_queries() const noexcept { return state_queries_; }
    bool complete() const noexcept { return complete_; }

private:
    simulated_reader::reply enter();
    simulated_reader::reply leave();
    simulated_reader::reply get_state();
    simulated_reader::reply write_block(kv::rbus::rbus_message& request);
    simulated_reader::reply own_answer() const;
    static simulated_reader::reply encode(const answer& a);

    simulated_reader* reader_ = nullptr;
    std::vector<std::uint8_t> image_;
    std::vector<std::uint16_t> blocks_written_;
    std::uint16_t next_index_ = 0;
    unsigned state_queries_ = 0;
    bool complete_ = false;
};

} // namespace kvsim
