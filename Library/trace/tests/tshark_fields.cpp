/*
 * Test helpers that run tshark with the kvbus Lua dissector over a capture and return the chosen
 * fields as rows of strings, and that place captures in one scratch directory per process.
 * tshark_path finds the program. tshark_rows builds a shell command from it, quoting every path
 * and the filter, reads the whole output, then splits it into rows. scratch_capture only builds a
 * name and leaves the file to whoever writes it.
 */
#include "tshark_fields.h"

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace kv::testing {

// An empty result is what TraceTest and the masking test take as "not installed" and skip on.
std::string tshark_path() {
    for (const char* candidate : {"/usr/bin/tshark", "/usr/local/bin/tshark"})
        if (::access(candidate, X_OK) == 0)
            return candidate;
    return {};
}

namespace {

// Single-quotes text for the shell, with each inner quote closed, escaped and reopened: it's
// becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// getline yields no cell after a trailing separator, so one is added: "a|" gives {"a", ""}, and an
// empty line gives no cells.
std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, separator))
        out.push_back(cell);
    if (!line.empty() && line.back() == separator)
        out.emplace_back();
    return out;
}

} // namespace

std::vector<std::vector<std::string>>
tshark_rows(const std::string& capture, const std::vector<std::string>& fields, const std::string& filter) {
    std::string command = quoted(tshark_path()) + " -n -X lua_script:" + quoted(KVBUS_DISSECTOR_PATH) +
                          " -r " + quoted(capture) + " -T fields -E separator='|' -E occurrence=f";
    for (const auto& field : fields)
        command += " -e " + field;
    if (!filter.empty())
        command += " -Y " + quoted(filter);
    command += " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot run tshark");
    std::string text;
    std::array<char, 4096> chunk;
    std::size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        text.append(chunk.data(), n);
    // A nonzero exit, such as a bad filter or an unreadable capture, throws with the command so
    // the failing call can be rerun by hand.
    if (::pclose(pipe) != 0)
        throw std::runtime_error("tshark failed: " + command);
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        auto row = split(line, '|');
        // Pads empty trailing fields, which give no cells, so every row has exactly one cell per
        // field asked for.
        row.resize(fields.size());
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

// Removed with everything in it when the process ends.
class scratch_directory {
public:
    // mkdtemp replaces the Xs in place and creates the directory with owner-only access.
    scratch_directory() {
        char pattern[] = "/tmp/kvtrace-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw std::runtime_error("mkdtemp");
        path_ = pattern;
    }
    ~scratch_directory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace

// The directory is made on the first call and shared by all later ones. Names are not made unique,
// so the same name returns the same path.
std::string scratch_capture(const std::string& name) {
    static const scratch_directory directory;
    return directory.path() + "/" + name;
}

} // namespace kv::testing
