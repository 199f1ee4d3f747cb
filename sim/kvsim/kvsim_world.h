// The simulated hardware the program serves: readers on a line behind a pseudo-terminal and,
// when asked, a face terminal with a reader of its own.
#pragma once

#include "kvsim_options.h"

#include "face_terminal.h"
#include "reader/pty_reader.h"
#include "reader/simulated_bus.h"

#include <memory>
#include <string>
#include <vector>

namespace kvsim {

class world {
public:
    explicit world(const options& opts);
    world(const world&) = delete;
    world& operator=(const world&) = delete;

    // Line 0 is the one printed first ("line 1" to --fault).
    int line_count() const { return static_cast<int>(lines_.size()); }
    const std::string& line_path(int line = 0) const { return lines_.at(line)->port.path(); }
    // False when the face terminal could not listen (port taken).
    bool start_face();
    bool has_face() const { return face_ != nullptr; }
    QString face_address() const { return face_->address(); }

    // The readers of every line, and the face terminal's once it listens, record their frames
    // in `capture`, which must outlive the world.
    void trace_to(kv::trace::capture_file& capture);

    simulated_bus& line_bus(int line = 0) { return lines_.at(line)->bus; }
    simulated_bus& face_bus() { return face_bus_; }

private:
    struct line {
        simulated_bus bus;
        pty_reader port{bus};
    };

    void equip(simulated_reader& reader, const fault_switches& faults, std::uint32_t serial) const;

    options opts_;
    std::vector<std::unique_ptr<line>> lines_;
    simulated_bus face_bus_;
    std::unique_ptr<face_terminal> face_;
    kv::trace::capture_file* capture_ = nullptr;
};

// A fresh card of the chosen family, or null for none.
std::shared_ptr<cards::card> make_card(card_family family, int level, const std::vector<std::uint8_t>& uid);

} // namespace kvsim
