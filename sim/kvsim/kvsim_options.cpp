#include "kvsim_options.h"

#include "BashCompletion.h"
#include "CommandLineFault.h"

#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>
#include <utility>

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
    if (found != std::end(switch_faults))
        f.*(found->second) = true;
    else if (name.rfind("serial=", 0) == 0) {
        const std::string hex = name.substr(7);
        const auto serial = hex.size() <= 8 ? number<std::uint32_t>(hex, 0, 0xFFFFFFFF, 16) : std::nullopt;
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
    const auto line = number<int>(value.substr(0, colon), 1, 8);
    const auto address = number<int>(value.substr(colon + 1, eq - colon - 1), 0, 3);
    if (!line || !address)
        return false;
    reader_fault one{*line, *address, {}};
    if (!apply_fault(value.substr(eq + 1), one.faults))
        return false;
    o.reader_faults.push_back(one);
    return true;
}

// One option of the command line: its name, its value's name (null for a switch), its lines in
// the usage text, and what it sets. False from `apply` when the value is not one it takes.
struct option_rule {
    const char* name;
    const char* value;
    const char* help;
    bool (*apply)(const std::string& value, options& o);
    const char* alias = nullptr;
    // The words the value may be (or start with), for completion; null when it is free.
    std::vector<std::string> (*values)() = nullptr;
};

const option_rule rules[] = {
    {"--lines", "N",
     "RS-485 lines, each printed as 'line PATH' (1-8, default 1);\n"
     "serial numbers count up across lines",
     [](const std::string& v, options& o) {
         const auto n = number<int>(v, 1, 8);
         if (!n)
             return false;
         o.lines = *n;
         return true;
     }},
    {"--readers", "N", "readers on each line, at bus addresses 0..N-1 (1-4, default 1)",
     [](const std::string& v, options& o) {
         const auto n = number<int>(v, 1, 4);
         if (!n)
             return false;
         o.readers = *n;
         return true;
     }},
    {"--model", "CODE", "model code of the readers (0-255, default 15 = KL-36 Multi)",
     [](const std::string& v, options& o) {
         const auto n = number<std::uint8_t>(v, 0, 255);
         if (!n)
             return false;
         o.model = *n;
         return true;
     }},
    {"--firmware", "MAJ.MIN", "firmware version (default 3.15)",
     [](const std::string& v, options& o) {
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
    {"--hardware", "N", "hardware version (default 2)",
     [](const std::string& v, options& o) {
         const auto n = number<std::uint8_t>(v, 0, 255);
         if (!n)
             return false;
         o.hardware = *n;
         return true;
     }},
    {"--serial", "HEX",
     "serial number of the reader at address 0 of line 1 (default\n"
     "00A1B2C3); the others, the face terminal's last, count up",
     [](const std::string& v, options& o) {
         const auto n = v.size() <= 8 ? number<std::uint32_t>(v, 0, 0xFFFFFFFF, 16) : std::nullopt;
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
     [](const std::string& v, options& o) {
         const auto n = number<int>(v, 0, 3);
         if (!n)
             return false;
         o.level = *n;
         return true;
     }},
    {"--uid", "HEX", "card UID, 4 or 7 bytes (default 1A2B3C4D)",
     [](const std::string& v, options& o) {
         auto bytes = hex_bytes(v);
         if (!bytes || (bytes->size() != 4 && bytes->size() != 7))
             return false;
         o.uid = std::move(*bytes);
         return true;
     }},
    {"--boot", nullptr, "readers start in their boot loader",
     [](const std::string&, options& o) {
         o.in_boot = true;
         return true;
     }},
    {"--boot-answers", "KIND", "boot loader answers as for 'program' (default) or 'sdk'",
     [](const std::string& v, options& o) {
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
    {"--face", nullptr, "also run a face terminal with its own reader",
     [](const std::string&, options& o) {
         o.face = true;
         return true;
     }},
    {"--face-port", "PORT", "its port on 127.0.0.1 (default 8090, 0 = any free port)",
     [](const std::string& v, options& o) {
         const auto n = number<std::uint16_t>(v, 0, 65535);
         if (!n)
             return false;
         o.face = true;
         o.face_port = *n;
         return true;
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
         o.trace_path = v;
         return !v.empty();
     }},
    {"--trace-secrets", nullptr, "with --trace: keep PINs, card keys and fingerprint templates",
     [](const std::string&, options& o) {
         o.trace_secrets = true;
         return true;
     }},
    {"--help", nullptr, "this text",
     [](const std::string&, options& o) {
         o.help = true;
         return true;
     },
     "-h"},
};

// The rule of "readers" or "h", as QCommandLineParser names options.
const option_rule* find_rule(const QString& bare) {
    for (const option_rule& rule : rules)
        if (QLatin1String(rule.name).mid(2) == bare ||
            (rule.alias && QLatin1String(rule.alias).mid(1) == bare))
            return &rule;
    return nullptr;
}

std::string refusal(const QStringList& args) {
    const TCommandLineFaultAt at = FindCommandLineFault(args, [](const QString& bare) -> std::optional<bool> {
        const option_rule* rule = find_rule(bare);
        return rule ? std::optional<bool>(rule->value != nullptr) : std::nullopt;
    });
    const std::string written = at.written.toStdString();
    switch (at.fault) {
    case TCommandLineFault::UnknownOption:
        return "unknown option '" + written + "'";
    case TCommandLineFault::TakesNoValue:
        return written + " takes no value";
    case TCommandLineFault::NeedsValue:
        return written + " needs a value";
    case TCommandLineFault::None:
        break;
    }
    return {};
}

} // namespace

parse_result parse_options(const std::vector<std::string>& args) {
    parse_result r;
    QStringList line{QString()}; // the parser skips the program's name
    for (const std::string& arg : args)
        line << QString::fromStdString(arg);
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const option_rule& rule : rules) {
        QStringList names{QLatin1String(rule.name).mid(2)};
        if (rule.alias)
            names << QLatin1String(rule.alias).mid(1);
        parser.addOption(rule.value ? QCommandLineOption(names, QString(), QLatin1String(rule.value))
                                    : QCommandLineOption(names));
    }
    if (!parser.parse(line)) {
        r.error = refusal(line.mid(1));
        if (r.error.empty())
            r.error = parser.errorText().toStdString();
        return r;
    }
    if (const QStringList extra = parser.positionalArguments(); !extra.isEmpty()) {
        r.error = "unknown option '" + extra.front().toStdString() + "'";
        return r;
    }
    // In the order given, so that a later value overrides an earlier one and faults add up.
    std::map<const option_rule*, qsizetype> seen;
    for (const QString& found : parser.optionNames()) {
        const option_rule& rule = *find_rule(found);
        const std::string value =
            rule.value ? parser.values(found).value(seen[&rule]++).toStdString() : std::string();
        if (!rule.apply(value, r.opts)) {
            r.error = std::string("invalid value for ") + rule.name + ": '" + value + "'";
            return r;
        }
    }
    const options& o = r.opts;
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
    if (o.level != 1 && o.card != card_family::plus_2k && o.card != card_family::plus_4k)
        r.error = "--level applies to MIFARE Plus cards only";
    return r;
}

std::string completion_script() {
    std::vector<TCompletionOption> options;
    for (const option_rule& rule : rules) {
        TCompletionOption option{QString::fromLatin1(rule.name),
                                 rule.alias ? QString::fromLatin1(rule.alias) : QString(),
                                 rule.value != nullptr,
                                 {}};
        if (rule.values)
            for (const std::string& word : rule.values())
                option.values << QString::fromStdString(word);
        options.push_back(option);
    }
    return BashCompletionScript(QStringLiteral("kvsim"), options, {}).toStdString();
}

const char* usage_text() {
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
            for (std::size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1))
                help.insert(at + 1, column + 2, ' ');
            t +=
                "  " + name + std::string(std::max(column, name.size() + 2) - name.size(), ' ') + help + '\n';
        }
        return t;
    }();
    return text.c_str();
}

} // namespace kvsim
