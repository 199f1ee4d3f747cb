// The simulated hardware the program serves: readers on a line behind a pseudo-terminal and,
// when asked, a face terminal with a reader of its own.
#pragma once

#include "kvsim_options.h"

#include "face_terminal.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

#include <memory>
#include <string>

namespace kvsim {

class world {
public:
    explicit world(const options& opts);
    world(const world&) = delete;
    world& operator=(const world&) = delete;

    const std::string& line_path() const { return line_->path(); }
    // False when the face terminal could not listen (port taken).
    bool start_face();
    bool has_face() const { return face_ != nullptr; }
    QString face_address() const { return face_->address(); }

    simulated_bus& line_bus() { return line_bus_; }
    simulated_bus& face_bus() { return face_bus_; }

private:
    void equip(simulated_reader& reader, std::uint8_t address) const;

    options opts_;
    simulated_bus line_bus_;
    simulated_bus face_bus_;
    std::unique_ptr<pty_reader> line_;
    std::unique_ptr<face_terminal> face_;
};

// A fresh card of the chosen family, or null for none.
std::shared_ptr<cards::card> make_card(card_family family, int level, const std::vector<std::uint8_t>& uid);

} // namespace kvsim
