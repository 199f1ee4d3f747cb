#include "reader/boot_loader_program.h"

namespace kvsim::program_boot {

void answer_as_program_reader(boot_loader& boot) {
    boot.conflict_as_error = true;
}

void answer_blocks_short(simulated_reader& reader) {
    reader.on(11, false,
              [](kv::rbus::rbus_message&) { return simulated_reader::reply::ok({status_accepted}); });
}

void answer_from_block(boot_loader& boot, std::uint16_t index,
                       std::initializer_list<boot_loader::answer> answers) {
    for (std::uint16_t block = 0; block < index; ++block)
        boot.script.push_back(
            boot_loader::answer::mode(status_accepted, static_cast<std::uint16_t>(block + 1)));
    boot.script.insert(boot.script.end(), answers);
}

} // namespace kvsim::program_boot
