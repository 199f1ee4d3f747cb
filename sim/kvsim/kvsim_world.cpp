#include "kvsim_world.h"

#include "reader/boot_loader_program.h"
#include "reader/cards/mifare_classic.h"
#include "reader/cards/mifare_plus.h"
#include "reader/cards/simple_cards.h"
#include "reader/reader_peripherals.h"

#include <algorithm>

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

namespace {

fault_switches operator|(fault_switches a, const fault_switches& b) {
    a.silent |= b.silent;
    a.late_ms = std::max(a.late_ms, b.late_ms);
    a.corrupt_crc |= b.corrupt_crc;
    a.corrupt_data_crc |= b.corrupt_data_crc;
    a.half_frame |= b.half_frame;
    a.other_command_first |= b.other_command_first;
    a.refuse_write |= b.refuse_write;
    a.refuse_commit |= b.refuse_commit;
    a.in_boot |= b.in_boot;
    if (b.serial)
        a.serial = b.serial;
    return a;
}

} // namespace

world::world(const options& opts) : opts_(opts) {
    for (int n = 0; n < opts_.lines; ++n) {
        auto& l = *lines_.emplace_back(std::make_unique<line>());
        for (int address = 0; address < opts_.readers; ++address) {
            fault_switches faults = opts_.faults;
            for (const reader_fault& f : opts_.reader_faults)
                if (f.line == n + 1 && f.address == address)
                    faults = faults | f.faults;
            // Serial numbers count up across the lines, so that every reader of the site is told
            // apart, unless a fault gives one another.
            const auto serial = faults.serial.value_or(
                opts_.serial + static_cast<std::uint32_t>(n * opts_.readers + address));
            equip(l.bus.attach(static_cast<std::uint8_t>(address)), faults, serial);
        }
    }
    // The face terminal's reader is numbered after those of the lines: a site has no two alike.
    equip(face_bus_.attach(0), opts_.faults,
          opts_.serial + static_cast<std::uint32_t>(opts_.lines * opts_.readers));
}

void world::equip(simulated_reader& reader, const fault_switches& faults, std::uint32_t serial) const {
    auto& id = reader.identity();
    id.serial = serial;
    id.firmware = static_cast<std::uint16_t>(opts_.firmware_major << 8 | opts_.firmware_minor);
    id.hardware = opts_.hardware;
    id.device_type = opts_.model;

    auto& f = reader.faults();
    f.silent = faults.silent;
    f.late_ms = faults.late_ms;
    f.corrupt_frame_crc = faults.corrupt_crc;
    f.corrupt_data_crc = faults.corrupt_data_crc;
    f.half_frame = faults.half_frame;
    f.other_command_first = faults.other_command_first;
    f.refuse_write = faults.refuse_write;
    f.commit_refused = faults.refuse_commit ? refused_commit::dropped : refused_commit::none;

    auto& boot = peripherals_of(reader).boot;
    boot.in_boot = opts_.in_boot || faults.in_boot;
    boot.hides_application = true;
    if (!opts_.boot_answers_as_sdk)
        program_boot::answer_as_program_reader(boot);

    reader.state().place(make_card(opts_.card, opts_.level, opts_.uid));
}

void world::trace_to(kv::trace::capture_file& capture) {
    capture_ = &capture;
    for (auto& l : lines_)
        l->bus.tap({capture_, l->port.path(), kv::trace::transport::serial});
    if (face_ != nullptr)
        face_bus_.tap({capture_, face_->address().toStdString(), kv::trace::transport::face_terminal});
}

bool world::start_face() {
    face_ = std::make_unique<face_terminal>();
    face_->set_password(QString::fromStdString(opts_.face_password));
    face_->set_send_data_line(face_bus_);
    if (face_->listen(opts_.face_port)) {
        if (capture_ != nullptr)
            face_bus_.tap({capture_, face_->address().toStdString(), kv::trace::transport::face_terminal});
        return true;
    }
    face_.reset();
    return false;
}

} // namespace kvsim
