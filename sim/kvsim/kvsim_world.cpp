#include "kvsim_world.h"

#include "reader/boot_loader_program.h"
#include "reader/cards/mifare_classic.h"
#include "reader/cards/mifare_plus.h"
#include "reader/cards/simple_cards.h"
#include "reader/reader_peripherals.h"

namespace kvsim {

std::shared_ptr<cards::card> make_card(card_family family, int level, const std::vector<std::uint8_t>& uid) {
    using cards::mifare_classic;
    using cards::mifare_plus;
    switch (family) {
    case card_family::none:
        return nullptr;
    case card_family::classic_mini:
        return std::make_shared<mifare_classic>(mifare_classic::size::mini, uid);
    case card_family::classic_1k:
        return std::make_shared<mifare_classic>(mifare_classic::size::one_k, uid);
    case card_family::classic_4k:
        return std::make_shared<mifare_classic>(mifare_classic::size::four_k, uid);
    case card_family::plus_2k:
        return std::make_shared<mifare_plus>(mifare_plus::size::two_k, mifare_plus::variant::x, level, uid);
    case card_family::plus_4k:
        return std::make_shared<mifare_plus>(mifare_plus::size::four_k, mifare_plus::variant::x, level, uid);
    case card_family::ultralight:
        return std::make_shared<cards::ultralight>(uid);
    case card_family::desfire:
        return std::make_shared<cards::desfire>(uid);
    }
    return nullptr;
}

world::world(const options& opts) : opts_(opts) {
    for (int address = 0; address < opts_.readers; ++address) {
        const auto a = static_cast<std::uint8_t>(address);
        equip(line_bus_.attach(a), a);
    }
    equip(face_bus_.attach(0), 0);
    line_ = std::make_unique<pty_reader>(line_bus_);
}

void world::equip(simulated_reader& reader, std::uint8_t address) const {
    auto& id = reader.identity();
    id.serial = opts_.serial + address;
    id.firmware = static_cast<std::uint16_t>(opts_.firmware_major << 8 | opts_.firmware_minor);
    id.hardware = opts_.hardware;
    id.device_type = opts_.model;

    auto& f = reader.faults();
    f.silent = opts_.faults.silent;
    f.late_ms = opts_.faults.late_ms;
    f.corrupt_frame_crc = opts_.faults.corrupt_crc;
    f.corrupt_data_crc = opts_.faults.corrupt_data_crc;
    f.half_frame = opts_.faults.half_frame;
    f.other_command_first = opts_.faults.other_command_first;

    auto& boot = peripherals_of(reader).boot;
    boot.in_boot = opts_.in_boot;
    if (!opts_.boot_answers_as_sdk)
        program_boot::answer_as_program_reader(boot);

    reader.state().place(make_card(opts_.card, opts_.level, opts_.uid));
}

bool world::start_face() {
    face_ = std::make_unique<face_terminal>();
    face_->set_password(QString::fromStdString(opts_.face_password));
    face_->set_send_data_handler([this](const std::vector<std::uint8_t>& frame) {
        auto hold = face_bus_.hold();
        return face_bus_.respond(frame);
    });
    if (face_->listen(opts_.face_port))
        return true;
    face_.reset();
    return false;
}

} // namespace kvsim
