#include "kvsim_options.h"

#include <charconv>
#include <map>

namespace kvsim {

namespace {

const std::map<std::string, card_family> card_names{
    {"none", card_family::none},
    {"classic-mini", card_family::classic_mini},
    {"classic-1k", card_family::classic_1k},
    {"classic-4k", card_family::classic_4k},
    {"plus-2k", card_family::plus_2k},
    {"plus-4k", card_family::plus_4k},
    {"ultralight", card_family::ultralight},
    {"desfire", card_family::desfire},
};

template <typename T> std::optional<T> number(const std::string& text, T low, T high, int base = 10) {
    unsigned long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || ec != std::errc() || ptr != end || value < static_cast<unsigned long long>(low) ||
        value > static_cast<unsigned long long>(high))
        return std::nullopt;
    return static_cast<T>(value);
}

std::optional<std::vector<std::uint8_t>> hex_bytes(const std::string& text) {
    if (text.empty() || text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t n = 0; n < text.size(); n += 2) {
        const auto byte = number<unsigned>(text.substr(n, 2), 0, 255, 16);
        if (!byte)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*byte));
    }
    return bytes;
}

bool apply_fault(const std::string& name, fault_switches& f) {
    if (name == "silent")
        f.silent = true;
    else if (name == "corrupt-crc")
        f.corrupt_crc = true;
    else if (name == "corrupt-data-crc")
        f.corrupt_data_crc = true;
    else if (name == "half-frame")
        f.half_frame = true;
    else if (name == "other-command-first")
        f.other_command_first = true;
    else if (name.rfind("late=", 0) == 0) {
        const auto ms = number<unsigned>(name.substr(5), 1, 60000);
        if (!ms)
            return false;
        f.late_ms = *ms;
    } else
        return false;
    return true;
}

} // namespace

parse_result parse_options(const std::vector<std::string>& args) {
    parse_result r;
    options& o = r.opts;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                r.error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        const auto bad = [&](const std::string& v) { r.error = "invalid value for " + a + ": '" + v + "'"; };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--boot") {
            o.in_boot = true;
        } else if (a == "--face") {
            o.face = true;
        } else if (a == "--readers") {
            if (!value(v))
                return r;
            const auto n = number<int>(v, 1, 4);
            if (!n)
                return bad(v), r;
            o.readers = *n;
        } else if (a == "--model") {
            if (!value(v))
                return r;
            const auto n = number<unsigned>(v, 0, 255);
            if (!n)
                return bad(v), r;
            o.model = static_cast<std::uint8_t>(*n);
        } else if (a == "--firmware") {
            if (!value(v))
                return r;
            const auto dot = v.find('.');
            const auto major =
                dot == std::string::npos ? std::nullopt : number<unsigned>(v.substr(0, dot), 0, 255);
            const auto minor =
                dot == std::string::npos ? std::nullopt : number<unsigned>(v.substr(dot + 1), 0, 255);
            if (!major || !minor)
                return bad(v), r;
            o.firmware_major = static_cast<std::uint8_t>(*major);
            o.firmware_minor = static_cast<std::uint8_t>(*minor);
        } else if (a == "--hardware") {
            if (!value(v))
                return r;
            const auto n = number<unsigned>(v, 0, 255);
            if (!n)
                return bad(v), r;
            o.hardware = static_cast<std::uint8_t>(*n);
        } else if (a == "--serial") {
            if (!value(v))
                return r;
            const auto n = v.size() <= 8 ? number<std::uint32_t>(v, 0, 0xFFFFFFFF, 16) : std::nullopt;
            if (!n)
                return bad(v), r;
            o.serial = *n;
        } else if (a == "--card") {
            if (!value(v))
                return r;
            const auto found = card_names.find(v);
            if (found == card_names.end())
                return bad(v), r;
            o.card = found->second;
        } else if (a == "--level") {
            if (!value(v))
                return r;
            const auto n = number<int>(v, 0, 3);
            if (!n)
                return bad(v), r;
            o.level = *n;
        } else if (a == "--uid") {
            if (!value(v))
                return r;
            auto bytes = hex_bytes(v);
            if (!bytes || (bytes->size() != 4 && bytes->size() != 7))
                return bad(v), r;
            o.uid = std::move(*bytes);
        } else if (a == "--boot-answers") {
            if (!value(v))
                return r;
            if (v != "program" && v != "sdk")
                return bad(v), r;
            o.boot_answers_as_sdk = v == "sdk";
        } else if (a == "--fault") {
            if (!value(v))
                return r;
            if (!apply_fault(v, o.faults))
                return bad(v), r;
        } else if (a == "--face-port") {
            if (!value(v))
                return r;
            const auto n = number<std::uint16_t>(v, 0, 65535);
            if (!n)
                return bad(v), r;
            o.face = true;
            o.face_port = *n;
        } else if (a == "--face-pass") {
            if (!value(v))
                return r;
            o.face = true;
            o.face_password = v;
        } else {
            r.error = "unknown option '" + a + "'";
            return r;
        }
    }
    if (o.level != 1 && o.card != card_family::plus_2k && o.card != card_family::plus_4k)
        r.error = "--level applies to MIFARE Plus cards only";
    return r;
}

const char* usage_text() {
    return "usage: kvsim [options]\n"
           "Simulated Kelvanto readers on an RS-485 line (a pseudo-terminal) and, optionally, a\n"
           "simulated face terminal on 127.0.0.1. Prints 'line PATH', 'face HOST:PORT' and 'ready',\n"
           "then serves until SIGINT or SIGTERM.\n"
           "\n"
           "  --readers N          readers on the line, at bus addresses 0..N-1 (1-4, default 1)\n"
           "  --model CODE         model code of the readers (0-255, default 15 = KL-36 Multi)\n"
           "  --firmware MAJ.MIN   firmware version (default 3.15)\n"
           "  --hardware N         hardware version (default 2)\n"
           "  --serial HEX         serial number of the reader at address 0 (default 00A1B2C3)\n"
           "  --card FAMILY        card in the field: none, classic-mini, classic-1k, classic-4k,\n"
           "                       plus-2k, plus-4k, ultralight, desfire (default none)\n"
           "  --level N            security level of a MIFARE Plus card (0-3, default 1)\n"
           "  --uid HEX            card UID, 4 or 7 bytes (default 1A2B3C4D)\n"
           "  --boot               readers start in their boot loader\n"
           "  --boot-answers KIND  boot loader answers as for 'program' (default) or 'sdk'\n"
           "  --fault NAME         silent, late=MS, corrupt-crc, corrupt-data-crc, half-frame,\n"
           "                       other-command-first (repeatable; every reader on the line)\n"
           "  --face               also run a face terminal with its own reader\n"
           "  --face-port PORT     its port on 127.0.0.1 (default 8090, 0 = any free port)\n"
           "  --face-pass TEXT     its password (default 40617395)\n"
           "  --help               this text\n";
}

} // namespace kvsim
