/*
 * Turns kvsim's command line into an options struct, and from the same rules table also produces
 * the usage text and the bash completion script. Each option_rule has a name, value label, help
 * text, a handler that validates and stores the value, and optionally a list of completion words.
 * parse_options first lets the shared command-line parser check names and values against the
 * table, then calls each given option's handler in turn. Last come the checks that depend on
 * several options together, so that, for example, --fault may name a line before --lines raises
 * the line count.
 */
#include "kvsim_options.h"

#include "BashCompletion.h"
#include "CommandLineOptions.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>
#include <type_traits>
#include <utility>

namespace kvsim {

namespace {

// The --card value words; the std::map keeps them sorted, which is the order completion offers
// them in.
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

// The whole text must be digits of the base and nothing else. A sign or a 0x prefix fails, so
// number("300", 0, 255) and number("12a", 0, 255) both give nullopt. Bounds are compared after
// widening to unsigned long long, so T must be unsigned or the bounds non-negative.
template <typename T> std::optional<T> number(const std::string& text, T low, T high, int base = 10) {
    unsigned long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || ec != std::errc() || ptr != end || value < static_cast<unsigned long long>(low) ||
        value > static_cast<unsigned long long>(high))
        return std::nullopt;
    return static_cast<T>(value);
}

// A serial number: up to eight hexadecimal digits.
std::optional<std::uint32_t> serial_number(const std::string& text) {
    // Eight hex digits fit 32 bits exactly; the length test also rejects longer text written with
    // leading zeros, such as "000000001".
    return text.size() <= 8 ? number<std::uint32_t>(text, 0, 0xFFFFFFFF, 16) : std::nullopt;
}

// Two hex digits per byte with no separators: "1A2B3C4D" gives 1A 2B 3C 4D, while an odd length
// such as "1A2" fails.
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

// The faults that are a switch, by name.
const std::pair<const char*, bool fault_switches::*> switch_faults[] = {
    {"silent", &fault_switches::silent},
    {"corrupt-crc", &fault_switches::corrupt_crc},
    {"corrupt-data-crc", &fault_switches::corrupt_data_crc},
    {"half-frame", &fault_switches::half_frame},
    {"other-command-first", &fault_switches::other_command_first},
    {"refuse-write", &fault_switches::refuse_write},
    {"refuse-commit", &fault_switches::refuse_commit},
    {"boot", &fault_switches::in_boot},
};

bool apply_fault(const std::string& name, fault_switches& f) {
    const auto found = std::find_if(std::begin(switch_faults), std::end(switch_faults),
                                    [&](const auto& s) { return name == s.first; });
    // Switch names are tried first, then the value-taking forms by prefix: "late=250" sets 250 ms
    // (1 to 60000 allowed), and "serial=00A1B2C4" replaces the counted serial.
    if (found != std::end(switch_faults))
        f.*(found->second) = true;
    else if (name.rfind("serial=", 0) == 0) {
        const auto serial = serial_number(name.substr(7));
        if (!serial)
            return false;
        f.serial = *serial;
    } else if (name.rfind("late=", 0) == 0) {
        const auto ms = number<unsigned>(name.substr(5), 1, 60000);
        if (!ms)
            return false;
        f.late_ms = *ms;
    } else
        return false;
    return true;
}

// The words a --fault value starts with: the switches, and the faults that take a value.
std::vector<std::string> fault_words() {
    std::vector<std::string> words;
    for (const auto& s : switch_faults)
        words.push_back(s.first);
    words.insert(words.end(), {"late=", "serial="});
    return words;
}

std::vector<std::string> card_words() {
    std::vector<std::string> words;
    for (const auto& [name, family] : card_names)
        words.push_back(name);
    return words;
}

const char* const boot_kinds[] = {"program", "sdk"};

std::vector<std::string> boot_kind_words() {
    return {std::begin(boot_kinds), std::end(boot_kinds)};
}

// "NAME" for every reader, or "LINE:ADDRESS=NAME" for one.
bool apply_fault_option(const std::string& value, options& o) {
    const auto colon = value.find(':');
    const auto eq = value.find('=');
    if (colon == std::string::npos || eq == std::string::npos || eq < colon)
        return apply_fault(value, o.faults);
    // Only the ranges the options allow at all are checked here; parse_options later checks line
    // and address against --lines and --readers.
    const auto line = number<int>(value.substr(0, colon), 1, 8);
    const auto address = number<int>(value.substr(colon + 1, eq - colon - 1), 0, 3);
    if (!line || !address)
        return false;
    // Per-reader faults start from default switches and are applied to one reader on top of the
    // global ones.
    reader_fault one{*line, *address, {}};
    if (!apply_fault(value.substr(eq + 1), one.faults))
        return false;
    o.reader_faults.push_back(one);
    return true;
}

// The handler of an option whose value is a decimal number from `low` to `high`, stored in `field`.
template <auto field, unsigned long long low, unsigned long long high>
bool store_number(const std::string& value, options& o) {
    using type = std::remove_reference_t<decltype(o.*field)>;
    // The field's own type bounds the parse, so --model 256 fails for the uint8_t field rather
    // than wrapping around to 0.
    const auto n = number<type>(value, static_cast<type>(low), static_cast<type>(high));
    if (!n)
        return false;
    o.*field = *n;
    return true;
}

// The handler of a switch: it sets `field`.
template <auto field> bool set_switch(const std::string&, options& o) {
    o.*field = true;
    return true;
}

// One option of the command line: its name, its value's name (null for a switch), its lines in
// the usage text, and what it sets. False from `apply` when the value is not one it takes.
struct option_rule {
    const char* name;
    const char* value;
    const char* help;
    bool (*apply)(const std::string& value, options& o);
    // A second name accepted for the option, such as -h for --help.
    const char* alias = nullptr;
    // The words the value may be (or start with), for completion; null when it is free.
    std::vector<std::string> (*values)() = nullptr;
};

// The order here is the order of the usage text and of the completion script. Each handler returns
// false for a value it rejects, and parse_options turns that into an "invalid value" error.
const option_rule rules[] = {
    {"--lines", "N",
     "RS-485 lines, each printed as 'line PATH' (1-8, default 1);\n"
     "serial numbers count up across lines",
     store_number<&options::lines, 1, 8>},
    {"--readers", "N", "readers on each line, at bus addresses 0..N-1 (1-4, default 1)",
     store_number<&options::readers, 1, 4>},
    {"--model", "CODE", "model code of the readers (0-255, default 15 = KL-36 Multi)",
     store_number<&options::model, 0, 255>},
    {"--firmware", "MAJ.MIN", "firmware version (default 3.15)",
     [](const std::string& v, options& o) {
         // "3.15" gives major 3 and minor 15. A missing dot, or a part that is empty or over 255,
         // fails.
         const auto dot = v.find('.');
         if (dot == std::string::npos)
             return false;
         const auto major = number<std::uint8_t>(v.substr(0, dot), 0, 255);
         const auto minor = number<std::uint8_t>(v.substr(dot + 1), 0, 255);
         if (!major || !minor)
             return false;
         o.firmware_major = *major;
         o.firmware_minor = *minor;
         return true;
     }},
    {"--hardware", "N", "hardware version (default 2)", store_number<&options::hardware, 0, 255>},
    {"--serial", "HEX",
     "serial number of the reader at address 0 of line 1 (default\n"
     "00A1B2C3); the others, the face terminal's last, count up",
     [](const std::string& v, options& o) {
         const auto n = serial_number(v);
         if (!n)
             return false;
         o.serial = *n;
         return true;
     }},
    {"--card", "FAMILY",
     "card in the field: none, classic-mini, classic-1k, classic-4k,\n"
     "plus-2k, plus-4k, ultralight, desfire (default none)",
     [](const std::string& v, options& o) {
         const auto found = card_names.find(v);
         if (found == card_names.end())
             return false;
         o.card = found->second;
         return true;
     },
     nullptr, card_words},
    {"--level", "N", "security level of a MIFARE Plus card (0-3, default 1)",
     store_number<&options::level, 0, 3>},
    {"--uid", "HEX", "card UID, 4 or 7 bytes (default 1A2B3C4D)",
     [](const std::string& v, options& o) {
         auto bytes = hex_bytes(v);
         if (!bytes || (bytes->size() != 4 && bytes->size() != 7))
             return false;
         o.uid = std::move(*bytes);
         return true;
     }},
    {"--boot", nullptr, "readers start in their boot loader", set_switch<&options::in_boot>},
    {"--boot-answers", "KIND", "boot loader answers as for 'program' (default) or 'sdk'",
     [](const std::string& v, options& o) {
         // Only the exact words "program" and "sdk" are accepted; "program" clears the sdk flag
         // again if an earlier --boot-answers set it.
         if (v != boot_kinds[0] && v != boot_kinds[1])
             return false;
         o.boot_answers_as_sdk = v == boot_kinds[1];
         return true;
     },
     nullptr, boot_kind_words},
    {"--fault", "[L:A=]NAME",
     "silent, late=MS, corrupt-crc, corrupt-data-crc, half-frame,\n"
     "other-command-first, refuse-write (settings writes refused),\n"
     "refuse-commit (settings commits answered with an error),\n"
     "boot (starts in its boot loader, as after an interrupted update),\n"
     "serial=HEX (this serial number instead of the counted one);\n"
     "every reader, or with L:A= the reader of line L (1-8) at\n"
     "address A only (repeatable)",
     [](const std::string& v, options& o) { return apply_fault_option(v, o); }, nullptr, fault_words},
    {"--face", nullptr, "also run a face terminal with its own reader", set_switch<&options::face>},
    {"--face-port", "PORT", "its port on 127.0.0.1 (default 8090, 0 = any free port)",
     [](const std::string& v, options& o) {
         // Giving a port also turns the face terminal on, so --face is not needed with it.
         o.face = true;
         return store_number<&options::face_port, 0, 65535>(v, o);
     }},
    {"--face-pass", "TEXT", "its password (default 40617395)",
     [](const std::string& v, options& o) {
         o.face = true;
         o.face_password = v;
         return true;
     }},
    {"--trace", "FILE",
     "write every frame the readers hear and send to FILE, a pcapng\n"
     "capture for Wireshark or 'kvcfg trace show' (PINs, card keys and\n"
     "fingerprint templates masked)",
     [](const std::string& v, options& o) {
         // An empty file name is rejected as a value.
         o.trace_path = v;
         return !v.empty();
     }},
    {"--trace-secrets", nullptr, "with --trace: keep PINs, card keys and fingerprint templates",
     set_switch<&options::trace_secrets>},
    {"--help", nullptr, "this text", set_switch<&options::help>, "-h"},
};

// The rule as the parser's table has it. Every option may come again: a later value overrides an
// earlier one, and faults add up.
TCommandLineOption table_row(const option_rule& rule) {
    // The third field is true for every option, which lets any option be given again.
    return {rule.name, rule.value, true, rule.alias};
}

} // namespace

parse_result parse_options(const std::vector<std::string>& args) {
    parse_result r;
    QStringList line;
    std::vector<TCommandLineOption> table;
    for (const std::string& arg : args)
        line << QString::fromStdString(arg);
    for (const option_rule& rule : rules)
        table.push_back(table_row(rule));
    TCommandLineArgs parsed;
    // The parser rejects unknown options and missing values before any handler runs.
    if (QString error; !parsed.Parse(line, table, 0, error)) {
        r.error = error.toStdString();
        return r;
    }
    // Handlers run in the order the parser reports the options, so a later value overwrites an
    // earlier one. The name is looked up among the same rules the table was built from.
    for (const auto& [name, text] : parsed.Given()) {
        const option_rule& rule =
            *std::find_if(std::begin(rules), std::end(rules), [&](const option_rule& candidate) {
                return name == QLatin1String(candidate.name);
            });
        const std::string value = text.toStdString();
        if (!rule.apply(value, r.opts)) {
            r.error = std::string("invalid value for ") + rule.name + ": '" + value + "'";
            return r;
        }
    }
    const options& o = r.opts;
    // This check runs after every option is applied, so --fault 3:0=silent fails only if --lines
    // ends up below 3. Address 2 with --readers 2 fails because addresses run from 0 to readers-1.
    for (const reader_fault& f : o.reader_faults)
        if (f.line > o.lines || f.address >= o.readers) {
            r.error = "--fault " + std::to_string(f.line) + ":" + std::to_string(f.address) +
                      " names no simulated reader";
            return r;
        }
    if (o.trace_secrets && o.trace_path.empty()) {
        r.error = "--trace-secrets goes with --trace";
        return r;
    }
    // The default level of 1 passes with any card; any other level needs a MIFARE Plus card. The
    // error is set without returning early because this is the last check.
    if (o.level != 1 && o.card != card_family::plus_2k && o.card != card_family::plus_4k)
        r.error = "--level applies to MIFARE Plus cards only";
    return r;
}

std::string completion_script() {
    std::vector<TCompletionOption> options;
    for (const option_rule& rule : rules) {
        // Each option's completion entry comes from the same row the parser uses, plus its value
        // words if the rule has any.
        TCompletionOption option = CompletionOption(table_row(rule));
        if (rule.values)
            for (const std::string& word : rule.values())
                option.values << QString::fromStdString(word);
        options.push_back(option);
    }
    return BashCompletionScript(QStringLiteral("kvsim"), options, {}).toStdString();
}

const char* usage_text() {
    // The text is built once, on the first call, and kept in a static, so the returned pointer
    // stays valid for the rest of the program.
    static const std::string text = [] {
        std::string t =
            "usage: kvsim [options]\n"
            "Simulated Kelvanto readers on an RS-485 line (a pseudo-terminal) and, optionally, a\n"
            "simulated face terminal on 127.0.0.1. Prints 'line PATH', 'face HOST:PORT' and 'ready',\n"
            "then serves until SIGINT or SIGTERM.\n"
            "\n";
        // Each option's name and value in a column of their own, its help beside them.
        constexpr std::size_t column = 21;
        for (const option_rule& rule : rules) {
            std::string name = rule.name;
            if (rule.value)
                name += std::string(" ") + rule.value;
            std::string help = rule.help;
            // Each continuation line of the help is indented by column plus two, lining it up
            // under the first help line; the inserted blanks contain no newline, so the search
            // moves on safely.
            for (std::size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1))
                help.insert(at + 1, column + 2, ' ');
            // The name is padded to 21 characters, or followed by two blanks when it is longer.
            // "--lines N" (9 characters) gets 12 blanks, so its help starts 23 characters in.
            t +=
                "  " + name + std::string(std::max(column, name.size() + 2) - name.size(), ' ') + help + '\n';
        }
        return t;
    }();
    return text.c_str();
}

} // namespace kvsim
