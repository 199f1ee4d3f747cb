// Writes the dissector with the command and device-code tables of the library filled in, so
// the two cannot drift apart. Usage: kvbus_tables TEMPLATE OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "errors/api_error.h"
#include "rbus/crc8.h"
#include "rbus/device_codes.h"
#include "rbus/rbus_command.h"

namespace {

constexpr std::string_view marker = "-- @KVBUS_TABLES@";

std::string lua_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

const char* style_name(kv::rbus::error_style style) {
    switch (style) {
    case kv::rbus::error_style::short_code:
        return "short";
    case kv::rbus::error_style::extended:
        return "extended";
    case kv::rbus::error_style::boot:
        return "boot";
    case kv::rbus::error_style::fingerprint_chunk:
        return "fingerprint";
    }
    return "short";
}

std::string tables() {
    std::ostringstream out;
    out << "local kv_commands = {\n";
    for (unsigned code = 0; code < 32; ++code) {
        const char* name = kv::rbus::command_name(static_cast<std::uint8_t>(code));
        if (name == nullptr)
            continue;
        const auto traits = kv::rbus::traits_of(static_cast<kv::rbus::rbus_command>(code));
        out << "    [" << code << "] = { name = " << lua_string(name)
            << ", enciphered = " << (traits.enciphered ? "true" : "false") << ", errors = \""
            << style_name(traits.errors) << "\"";
        if (const char* state = kv::rbus::mode_reached_text(static_cast<std::uint8_t>(code)))
            out << ", mode_reached = " << lua_string(state);
        out << " },\n";
    }
    out << "}\nlocal kv_boot_mode_reached = " << static_cast<unsigned>(kv::rbus::boot_mode_reached) << "\n";
    out << "\nlocal kv_device_codes = {\n";
    for (const auto& entry : kv::rbus::device_code_table()) {
        const auto error = static_cast<int>(entry.error);
        char code[8];
        std::snprintf(code, sizeof code, "0x%04X", entry.device_code);
        out << "    [" << code << "] = { error = " << error
            << ", text = " << lua_string(kv::errors::api_error_category().message(error)) << " },\n";
    }
    const auto unknown = static_cast<int>(kv::errors::api_error::unknown_device_error);
    out << "}\nlocal kv_unknown_device_error = { error = " << unknown
        << ", text = " << lua_string(kv::errors::api_error_category().message(unknown)) << " }\n\n";
    out << "local kv_crc8_table = {";
    for (unsigned i = 0; i < 256; ++i)
        out << (i % 16 == 0 ? "\n    " : " ")
            << static_cast<unsigned>(kv::rbus::crc8_update(0, static_cast<std::uint8_t>(i))) << ",";
    out << "\n}\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kvbus_tables TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    std::string lua = text.str();
    const auto at = lua.find(marker);
    if (!in || at == std::string::npos) {
        std::cerr << argv[1] << ": no table marker\n";
        return 1;
    }
    lua.replace(at, marker.size(), tables());
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << lua;
    return out ? 0 : 1;
}
