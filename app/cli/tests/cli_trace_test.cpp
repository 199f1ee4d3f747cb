// --trace on kvcfg's command line and 'kvcfg trace show': a configuration read against the
// simulated reader, listed back frame by frame; damaged captures refused.
#include "cli_fixture.h"

#include "rbus/exchange.h"
#include "rbus/key_exchange.h"
#include "rbus/rbus_command.h"
#include "reader/boot_loader_program.h"
#include "reader/loopback_connection.h"
#include "reader/reader_peripherals.h"
#include "trace/capture_file.h"
#include "tshark_fields.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include <csignal>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One frame listed by trace show, split into its fields. status keeps every word from the eighth
// field on, because a status such as "accepted, secrets masked" contains spaces.
struct TShownFrame {
    QString direction, address, command, payload, plain, status;
};

class CliTraceTest : public CliTest {
protected:
    // Runs trace show and splits each output line on single spaces. Field 0 is the timestamp
    // (ignored) and field 1 the port, which must equal the fixture's Port(); then come direction,
    // address, command, payload and plain, and the rest is the status. A line with fewer than
    // eight fields fails the check and is skipped, so the result holds only whole frames.
    std::vector<TShownFrame> Show(const QString& capture) {
        EXPECT_EQ(Run({"trace", "show", capture}), 0) << err.toStdString();
        std::vector<TShownFrame> frames;
        for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char(' '));
            EXPECT_GE(f.size(), 8) << line.toStdString();
            if (f.size() < 8)
                continue;
            EXPECT_EQ(f[1], Port());
            frames.push_back({f[2], f[3], f[4], f[5], f[6], f.mid(7).join(QLatin1Char(' '))});
        }
        return frames;
    }
    // The reader's settings PIN, known to the program through Config.kvf.
    void UsePin(std::uint16_t pin) {
        // Config.kvf gets a JSON object holding the PIN as settingsPin, and the simulated reader
        // gets the same PIN. The reader's state changes only while bus.hold() is held, so the
        // simulator never sees it half set.
        File("Config.kvf", QByteArray(R"({"settingsPin":)") + QByteArray::number(pin) + "}");
        auto hold = bus.hold();
        reader->state().settings.set_pin(pin);
    }
};

// Wherever --trace stands, the read's every request and reply is in the capture, in order, as
// the reader received them; the JSON the read prints is unchanged.
TEST_F(CliTraceTest, ReadIsTracedWithTheOptionBeforeOrAfterTheCommandName) {
    // The untraced read is the reference: each traced run must print exactly this JSON object.
    const QJsonObject untraced = ReadJson(Com());
    ASSERT_FALSE(untraced.isEmpty());
    const QString before = dir.filePath("before.pcapng");
    const QString after = dir.filePath("after.pcapng");
    // The first case puts --trace and its path before the command name; the second puts
    // --trace=PATH after all of the read's arguments.
    const struct {
        QString capture;
        QStringList args;
    } cases[] = {
        {before, QStringList{"--trace", before, "read"} + Com()},
        {after, QStringList{"read"} + Com() + QStringList{"--trace=" + after}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // Commands() grows across the whole test, so only the entries recorded after this mark
        // belong to the current run.
        const std::size_t seenBefore = Commands().size();
        ASSERT_EQ(Run(c.args), 0) << err.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(out.toUtf8()).object(), untraced);
        struct stat st {};
        ASSERT_EQ(::stat(c.capture.toLocal8Bit().constData(), &st), 0);
        // The capture must be created with permission bits exactly 0600, which means read and
        // write for its owner only.
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        const auto seen = Commands();
        QStringList expected;
        for (std::size_t i = seenBefore; i < seen.size(); ++i)
            expected << QLatin1String(kv::rbus::command_name(seen[i]));
        const auto frames = Show(c.capture);
        // Each command the reader heard shows up twice, as its request and then its reply, so a
        // read of N commands lists 2N frames.
        ASSERT_EQ(frames.size(), 2 * expected.size());
        QStringList requests;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            const TShownFrame& f = frames[i];
            // Even positions are requests (->) and odd positions are replies (<-). A reply must
            // carry the same command as the request just before it.
            EXPECT_EQ(f.direction, i % 2 == 0 ? "->" : "<-");
            EXPECT_EQ(f.address, "0");
            EXPECT_EQ(f.plain, "-") << "the direct link sends in clear";
            // The status may note masked secrets, because the read unlocks the settings with the
            // PIN.
            EXPECT_TRUE(f.status == "accepted" || f.status == "accepted, secrets masked")
                << f.status.toStdString();
            if (i % 2 == 0)
                requests << f.command;
            else
                EXPECT_EQ(f.command, frames[i - 1].command);
        }
        // The requests in the capture must match the command names the simulated reader recorded,
        // with nothing lost, added or reordered.
        EXPECT_EQ(requests, expected);
        EXPECT_EQ(requests.front(), "get_info_ext");
        EXPECT_EQ(requests.count("read_settings_block"), 9);

        // The Wireshark cross-check runs only where tshark is found. tshark_rows yields one row
        // per packet, holding the requested dissector fields.
        if (!kv::testing::tshark_path().empty()) {
            QStringList dissected;
            for (const auto& row : kv::testing::tshark_rows(c.capture.toStdString(), {"kvbus.command"}))
                dissected << QString::fromStdString(row.at(0));
            QStringList shown;
            for (const auto& f : frames)
                shown << f.command;
            EXPECT_EQ(dissected, shown) << "Wireshark's dissector and trace show agree";
        }
    }
}

// The PIN is masked in the request that unlocks the settings and in the block that holds it,
// unless --trace-secrets asks for it.
TEST_F(CliTraceTest, PinMaskedUnlessSecretsAreAskedFor) {
    // 0x1234 goes out low byte first, so frames show it as 34 12, as the expected payloads below
    // show.
    UsePin(0x1234);
    const QString masked = dir.filePath("masked.pcapng");
    const QString kept = dir.filePath("kept.pcapng");
    // The first run traces without --trace-secrets and the second with it; both read the same
    // reader.
    ASSERT_EQ(Run(QStringList{"read", "--trace", masked} + Com()), 0) << err.toStdString();
    ASSERT_EQ(Run(QStringList{"--trace-secrets", "--trace", kept, "read"} + Com()), 0) << err.toStdString();

    // Collects the settings_access request and reply, plus the read_settings_block reply whose
    // payload starts with 000000, which the assertion message calls bank 0 block 0.
    const auto pinFrames = [&](const QString& capture) {
        std::vector<TShownFrame> found;
        for (const auto& f : Show(capture))
            if (f.command == "settings_access" ||
                (f.command == "read_settings_block" && f.direction == "<-" && f.payload.startsWith("000000")))
                found.push_back(f);
        return found;
    };
    const auto hidden = pinFrames(masked);
    const auto shown = pinFrames(kept);
    ASSERT_EQ(hidden.size(), 3u) << "unlock, its reply, bank 0 block 0";
    ASSERT_EQ(shown.size(), 3u);
    // The unlock request's payload is 00 followed by the PIN's two bytes. Masked, those bytes are
    // zeros; kept, the payload reads 003412.
    EXPECT_EQ(hidden[0].payload, "000000");
    EXPECT_EQ(hidden[0].status, "accepted, secrets masked");
    EXPECT_EQ(shown[0].payload, "003412");
    EXPECT_EQ(shown[0].status, "accepted");
    // Block data starts after bank and block number: the PIN word is block bytes 5-6.
    EXPECT_EQ(hidden[2].payload.mid(2 * (3 + 5), 4), "0000");
    // Each byte takes two hex digits. Three leading bytes plus block offset 5 give byte 8, which
    // is hex offset 16, and four digits cover the PIN word.
    EXPECT_EQ(shown[2].payload.mid(2 * (3 + 5), 4), "3412");
    // This check uses contains, since the status of a block reply may say more than the masking
    // note.
    EXPECT_TRUE(hidden[2].status.contains("secrets masked"));
}

TEST_F(CliTraceTest, UnusableTraceOptionsAreUsageErrorsBeforeAnyFrame) {
    const QString capture = dir.filePath("t.pcapng");
    // Every case must exit with status 2 and give the quoted message. Across all ten cases, the
    // reader's command record must stay empty, so no frame was sent.
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {QStringList{"--trace", dir.filePath("none/t.pcapng"), "read"} + Com(),
         "cannot create the trace file"},
        {QStringList{"read", "--trace", dir.path()} + Com(), "cannot create the trace file"},
        {QStringList{"read", "--trace-secrets"} + Com(), "--trace-secrets goes with --trace"},
        {QStringList{"--trace", capture, "read", "--trace", capture} + Com(), "option '--trace' given twice"},
        {QStringList{"--trace", capture}, "usage: kvcfg COMMAND"},
        {QStringList{"--trace"}, "usage: kvcfg COMMAND"},
        {QStringList{"--trace", capture, "frob"}, "unknown command 'frob'"},
        {{"trace", "list", capture}, "unknown trace command 'list'"},
        {{"trace", "show"}, "missing argument"},
        {{"trace", "show", dir.filePath("missing.pcapng")}, "cannot read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(Run(c.args), 2);
        EXPECT_TRUE(err.contains(QLatin1String(c.message))) << err.toStdString();
    }
    EXPECT_TRUE(Commands().empty());
    // --help after the command still exits 0 with a valid --trace present, and the help it prints
    // lists the option.
    EXPECT_EQ(Run({"--trace", capture, "read", "--help"}), 0);
    EXPECT_TRUE(out.contains("--trace FILE")) << out.toStdString();
}

// A FIFO would hold the command until a reader came, and a device would be changed: both are
// refused before any frame, without being opened.
TEST_F(CliTraceTest, TraceOnAFifoOrDeviceIsRefusedAtOnce) {
    const QString fifo = dir.filePath("pipe");
    // The FIFO is the first refused path and /dev/null, a device, is the second.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {fifo, QStringLiteral("/dev/null")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(Run(QStringList{"--trace", path, "read"} + Com()), 2);
        EXPECT_TRUE(err.contains("cannot create the trace file " + path +
                                 ": not a regular file (a FIFO, device or socket)"))
            << err.toStdString();
    }
    EXPECT_TRUE(Commands().empty());
}

// Hand-made captures: what a crash, a foreign tool or a hostile file may leave.
class TraceFile {
public:
    // Appends one pcapng block. The body is padded with zeros to a multiple of 4. The total length
    // counts the type, the leading length, the body and the trailing length, and it is written
    // both before and after the body. Example: a 13-byte body is padded to 16, so the total is 28.
    TraceFile& Block(std::uint32_t type, QByteArray body) {
        while (body.size() % 4 != 0)
            body.append('\0');
        const std::uint32_t total = static_cast<std::uint32_t>(body.size() + 12);
        Put(type);
        Put(total);
        bytes.append(body);
        Put(total);
        return *this;
    }
    TraceFile& Section() {
        // A section header block: the byte-order magic, version 1.0, and a section length of all
        // ones in both words, which pcapng uses for an unspecified length.
        return Block(0x0A0D0D0A, U32(0x1A2B3C4D) + U16(1) + U16(0) + U32(~0u) + U32(~0u));
    }
    // An interface description block holds the link type (147 by default), a reserved field and a
    // snapshot length of 0 for no limit. Then come an if_name option (code 2) with the name padded
    // to 4 bytes and a zero word that ends the options. trace show prints this name as the port.
    TraceFile& Interface(const QByteArray& name, std::uint16_t linkType = 147) {
        QByteArray option = U16(2) + U16(static_cast<std::uint16_t>(name.size())) + name;
        while (option.size() % 4 != 0)
            option.append('\0');
        return Block(1, U16(linkType) + U16(0) + U32(0) + option + U32(0));
    }
    // An enhanced packet block for the interface at that index in declaration order. captured
    // fills both the captured and the original length fields, so a value larger than data's size
    // makes the packet claim bytes its block does not have.
    TraceFile& Packet(std::uint32_t interface, const QByteArray& data, std::uint32_t captured) {
        // 1 s and 500 µs past the epoch, in the default microseconds.
        return Block(6, U32(interface) + U32(0) + U32(1000500) + U32(captured) + U32(captured) + data);
    }
    TraceFile& Packet(std::uint32_t interface, const QByteArray& data) {
        return Packet(interface, data, static_cast<std::uint32_t>(data.size()));
    }
    // U16 and U32 copy the value's bytes in host order. The section's byte-order magic is written
    // the same way, so the file declares whatever byte order the host uses.
    static QByteArray U16(std::uint16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); }
    static QByteArray U32(std::uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }
    void Put(std::uint32_t v) { bytes.append(U32(v)); }

    // The file built so far. Each builder call appends to it, so a prefix can be saved and cut at
    // any point.
    QByteArray bytes;
};

// Our packet header (version, direction, transport, address, flags, status) and wire length
// before the frame.
QByteArray Frame(const char* header, const char* wire) {
    // A packet body is the header bytes decoded from hex, then the wire frame's length as a
    // host-order 16-bit word, then the wire bytes themselves.
    const QByteArray w = QByteArray::fromHex(wire);
    return QByteArray::fromHex(header) + TraceFile::U16(static_cast<std::uint16_t>(w.size())) + w;
}

TEST_F(CliTraceTest, ShowListsWhatItCanAndRefusesDamage) {
    const QByteArray request = Frame("010001010000", "2500d2");
    const QByteArray badReply = Frame("010101010001", "250101ab00");
    const QByteArray errorReply = Frame("010101010000", "a50121aa00");
    TraceFile good;
    // The block of unknown type 0x0BAD between the two packets must be passed over without
    // printing a line.
    good.Section()
        .Interface("/dev/ttyS9")
        .Packet(0, request)
        .Block(0x0BAD, "unknown to us")
        .Packet(0, badReply);
    // A second interface with link type 1 becomes index 1. Its packet is listed as not a reader
    // bus packet instead of being decoded.
    good.Interface("other", 1).Packet(1, "\x01\x02");
    // beforeLast holds every byte up to, but not including, the final packet. This lets one
    // damaged case end five bytes into that packet's 8-byte type and length header.
    const QByteArray beforeLast = good.bytes;
    good.Packet(0, errorReply);
    ASSERT_EQ(Run({"trace", "show", File("good.pcapng", good.bytes)}), 0) << err.toStdString();
    // Every packet has the same timestamp, 1 s and 500 µs after the epoch, printed in UTC with
    // microseconds.
    EXPECT_EQ(out, "1970-01-01T00:00:01.000500Z /dev/ttyS9 -> 1 get_status - - accepted\n"
                   "1970-01-01T00:00:01.000500Z /dev/ttyS9 <- 1 get_status 01 - rejected: bad frame CRC\n"
                   "1970-01-01T00:00:01.000500Z other not a reader bus packet (link type 1)\n"
                   "1970-01-01T00:00:01.000500Z /dev/ttyS9 <- 1 get_status 21 - accepted, error reply, "
                   "device code 0x21: " +
                       QString::fromStdString(kv::errors::api_error_category().message(
                           static_cast<int>(kv::errors::api_error::invalid_pin))) +
                       "\n");

    // Wraps one packet in a minimal section and interface, so a case can choose the interface
    // index and the claimed captured length.
    const auto withPacket = [](std::uint32_t interface, const QByteArray& data, std::uint32_t captured) {
        return TraceFile().Section().Interface("p").Packet(interface, data, captured).bytes;
    };
    // A packet block that claims 0x7FFFFFF0 bytes but is followed by only 64 must be refused as
    // too large.
    QByteArray longBlock = TraceFile().Section().bytes + TraceFile::U32(6) + TraceFile::U32(0x7FFFFFF0);
    longBlock.append(QByteArray(64, '\0'));
    // Changing the last byte of the interface block changes its trailing length, so it no longer
    // matches the leading length.
    QByteArray lengthsDisagree = TraceFile().Section().Interface("p").bytes;
    lengthsDisagree[lengthsDisagree.size() - 1] = '\x01';
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
        // framesBefore counts the lines trace show prints before it stops. Damage at the end of
        // good still lets its first three lines through, so frames are printed as they are read.
        // Dropping the last 7 bytes cuts into the final block's tail. A length of 12 is too short
        // for a section header, and 13 is not a multiple of 4.
        int framesBefore;
    } damaged[] = {
        {"empty", {}, "empty file", 0},
        {"text", "hello, this is not a capture", "not a pcapng capture", 0},
        {"cut in the last packet", good.bytes.left(good.bytes.size() - 7), "truncated block", 3},
        {"cut in a block header", good.bytes.left(beforeLast.size() + 5), "truncated block", 3},
        {"huge block", longBlock, "too large", 0},
        {"section header without its body",
         TraceFile::U32(0x0A0D0D0A) + TraceFile::U32(12) + TraceFile::U32(0x1A2B3C4D), "bad block length 12",
         0},
        {"big-endian section, then a block too short",
         QByteArray::fromHex("0a0d0d0a0000001c1a2b3c4d00010000ffffffffffffffff0000001c0000000600000008"),
         "bad block length 8", 0},
        {"odd length", TraceFile().Section().bytes + TraceFile::U32(6) + TraceFile::U32(13),
         "bad block length", 0},
        {"lengths disagree", lengthsDisagree, "block lengths disagree", 0},
        {"packet past its block", withPacket(0, request, 4000), "packet runs past its block", 0},
        {"undeclared interface", withPacket(3, request, static_cast<std::uint32_t>(request.size())),
         "undeclared interface 3", 0},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        // Each damaged file must make trace show exit with status 2 and give its reason on stderr.
        EXPECT_EQ(Run({"trace", "show", File("damaged.pcapng", d.bytes)}), 2);
        EXPECT_TRUE(err.contains(QLatin1String(d.reason))) << err.toStdString();
        EXPECT_EQ(out.count(QLatin1Char('\n')), d.framesBefore) << out.toStdString();
    }
}

// Hostile inputs to trace show: a FIFO or a device is refused at once instead of waiting for a
// writer, a port's name cannot forge a line or reach the terminal, and an interrupt stops the
// listing between two frames.
TEST_F(CliTraceTest, ShowTakesOnlyRegularFilesAndPrintsEachNameAsOneWord) {
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        const char* reason;
    } refused[] = {
        {fifo, "it is a FIFO, not a regular file"},
        {"/dev/null", "it is not a regular file"},
        {dir.path(), "it is a directory"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.path.toStdString());
        EXPECT_EQ(Run({"trace", "show", r.path}), 2);
        // The message takes the form "cannot read PATH: REASON", and nothing may reach stdout.
        EXPECT_TRUE(err.contains(QStringLiteral("cannot read %1: %2").arg(r.path, QLatin1String(r.reason))))
            << err.toStdString();
        EXPECT_TRUE(out.isEmpty());
    }

    const QByteArray request = Frame("010001010000", "2500d2");
    TraceFile forged;
    // The first name holds a newline followed by text shaped like a listed frame. The second holds
    // terminal escape sequences, a space and non-ASCII characters.
    forged.Section()
        .Interface("a\n1970-01-01T00:00:01.000500Z /dev/ttyS0 -> 1 set_cards_mask ff - accepted")
        .Interface("\x1b]0;owned\x07\x1b[2J b\xc2\x85\xe2\x80\xa8\xe2\x80\xae")
        .Packet(0, request)
        .Packet(1, request);
    ASSERT_EQ(Run({"trace", "show", File("forged.pcapng", forged.bytes)}), 0) << err.toStdString();
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two packets give exactly two lines, so the newline inside the first name did not start a
    // line of its own.
    ASSERT_EQ(lines.size(), 2) << out.toStdString();
    const QString ports[] = {
        R"(a\x0a1970-01-01T00:00:01.000500Z\x20/dev/ttyS0\x20->\x201\x20set_cards_mask\x20ff\x20-\x20accepted)",
        R"(\x1b]0;owned\x07\x1b[2J\x20b\x85\u2028\u202e)",
    };
    for (int n = 0; n < 2; ++n) {
        const QStringList fields = lines[n].split(QLatin1Char(' '));
        ASSERT_EQ(fields.size(), 8) << lines[n].toStdString();
        EXPECT_EQ(fields[1], ports[n]);
        // The rest of each line is decoded as usual, whatever the port's name.
        EXPECT_EQ(fields.mid(2).join(QLatin1Char(' ')), "-> 1 get_status - - accepted");
    }

    // Many frames, an interrupt already received: not one more line is printed.
    TraceFile many;
    many.Section().Interface("/dev/ttyS9");
    for (int n = 0; n < 1000; ++n)
        many.Packet(0, request);
    const QString big = File("many.pcapng", many.bytes);
    // interrupt is a fixture variable set before Run, so the signal is already pending when the
    // listing starts. The exit status is 128 plus the signal number.
    interrupt = SIGINT;
    EXPECT_EQ(Run({"trace", "show", big}), 128 + SIGINT);
    interrupt = 0;
    EXPECT_TRUE(out.isEmpty()) << out.count(QLatin1Char('\n')) << " lines";
    EXPECT_TRUE(err.contains(QLatin1String("kvcfg: interrupted"))) << err.toStdString();
}

// A capture is never written over a file the command reads, whatever name leads to it: the
// command is refused before the capture is opened, and the file and the reader are untouched.
TEST_F(CliTraceTest, TraceOverAnInputOfTheCommandIsRefused) {
    const QString cfg = File("cfg.json", R"({"settings":{"LockTime":9}})");
    const QString fw = File("fw.bin", QByteArray(4096, '\x5A'));
    const QString hardLink = dir.filePath("fw-link.bin");
    // The hard link gives the image a second name for the same file, and the symbolic link does
    // the same for the configuration.
    ASSERT_EQ(::link(QFile::encodeName(fw).constData(), QFile::encodeName(hardLink).constData()), 0);
    const QString symLink = dir.filePath("cfg-link.json");
    ASSERT_TRUE(QFile::link(cfg, symLink));
    ASSERT_TRUE(QDir(dir.path()).mkdir("site"));
    // The JSON that a read prints becomes a backup in the site folder, for the restore case.
    const QByteArray held = [&] {
        EXPECT_EQ(Run(QStringList{"read"} + Com()), 0);
        return out.toUtf8();
    }();
    const QString backup = File("site/0A-1B-2C-3D.json", held);
    const QString site = dir.filePath("site");
    // A valid capture holding only a section and an interface, used as the input of trace show.
    const QString capture = File("shown.pcapng", TraceFile().Section().Interface("p").bytes);
    const std::size_t heard = Commands().size();
    // Snapshot of every input's bytes, compared after each refused case to prove that no input was
    // changed.
    const std::map<QString, QByteArray> inputs = [&] {
        std::map<QString, QByteArray> contents;
        for (const QString& path : {cfg, fw, backup, capture}) {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            contents[path] = f.readAll();
        }
        return contents;
    }();
    // In each case, trace names a file the command reads. named is the input the message must
    // mention; for the restore, that is the folder, not the backup inside it.
    const struct {
        const char* name;
        QString trace;
        QStringList args;
        QString named;
    } cases[] = {
        {"the configuration written", cfg, QStringList{"write"} + Com() + QStringList{cfg}, cfg},
        {"the same file by another path", site + "/../cfg.json", QStringList{"write", cfg} + Com(), cfg},
        {"a symbolic link to it", symLink, QStringList{"write", cfg} + Com(), cfg},
        {"the firmware image", fw, QStringList{"firmware", fw} + Com(), fw},
        {"a hard link to the image", hardLink, QStringList{"firmware", fw} + Com(), fw},
        {"the file applied", cfg, QStringList{"apply", cfg} + Com(), cfg},
        {"a backup in the folder restored", backup, QStringList{"restore", site} + Com(), site},
        {"the second file compared", cfg, QStringList{"diff", backup, cfg}, cfg},
        {"the capture shown", capture, QStringList{"trace", "show", capture}, capture},
    };
    // Cases reach the same file through "site/../", a symbolic link and a hard link, so the
    // refusal cannot depend on comparing path strings.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(QStringList{"--trace", c.trace} + c.args), 2);
        EXPECT_TRUE(err.contains(
            QStringLiteral("the trace file %1 would destroy what the command reads: ").arg(c.trace)))
            << err.toStdString();
        EXPECT_TRUE(err.contains(c.named)) << err.toStdString();
        EXPECT_TRUE(out.isEmpty());
        for (const auto& [path, content] : inputs) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), content) << path.toStdString();
        }
    }
    EXPECT_EQ(Commands().size(), heard) << "no reader heard a frame";

    // A new capture in the folder restored destroys nothing: the restore runs.
    EXPECT_EQ(Run({"--trace", dir.filePath("site/new.pcapng"), "restore", site, "--com", Port() + "@0"}), 0)
        << err.toStdString();
    // restore prints tab-separated fields, and the third one is "unchanged" for this reader.
    EXPECT_EQ(out.split(QLatin1Char('\t')).value(2), "unchanged\n");
}

// The simulated reader's own view: the frames it hears, deciphered, and what it answers; a card
// key is masked in its view too.
TEST_F(CliTraceTest, SimulatedReaderRecordsTheFramesItDeciphers) {
    const QString path = dir.filePath("reader.pcapng");
    // A bus of its own with one reader at address 1, separate from the fixture's reader.
    kvsim::simulated_bus line;
    line.attach(1);
    {
        // The capture lives inside this block, so it is closed before trace show opens the file.
        kv::trace::capture_file capture(path.toStdString(), false);
        // tap attaches the capture under the port name sim-line, with serial transport, so frames
        // on the line are written to it.
        line.tap({&capture, "sim-line", kv::trace::transport::serial});
        kvsim::loopback_connection connection(line);
        connection.open();
        // The key exchange yields the cipher that each later exchange passes to exchange; if the
        // key exchange fails, the test ends here.
        auto keys = kv::rbus::exchange_keys(connection, 1);
        ASSERT_EQ(keys.error, kv::errors::api_error::success);
        using kv::rbus::command_code;
        using kv::rbus::rbus_command;
        kv::rbus::exchange(connection, &keys.cipher,
                           kv::rbus::rbus_message(1, command_code(rbus_command::get_info)), 1000);
        kv::rbus::rbus_message mask(1, command_code(rbus_command::set_cards_mask));
        mask.put_u8(0x5A);
        kv::rbus::exchange(connection, &keys.cipher, mask, 1000);
        kv::rbus::rbus_message authorize(1, command_code(rbus_command::mf_authorize_classic));
        const std::uint8_t key[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
        authorize.put_u8(4).put_u8(0x60).put_bytes(key, sizeof key);
        kv::rbus::exchange(connection, &keys.cipher, authorize, 1000);
        // Detaching with an empty tap before the block ends stops the bus, which lives longer,
        // from using the capture after it is destroyed.
        line.tap({});
    }

    ASSERT_EQ(Run({"trace", "show", path}), 0) << err.toStdString();
    QStringList rows;
    for (const QString& l : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QStringList f = l.split(QLatin1Char(' '));
        ASSERT_GE(f.size(), 8) << l.toStdString();
        EXPECT_EQ(f[1], "sim-line");
        EXPECT_EQ(f[3], "1");
        // The enciphered bytes differ from run to run; the plain payload does not.
        if (f[6] != "-")
            f[5] = "*";
        // When plain is not "-", the payload field holds enciphered bytes and is replaced by "*".
        // Each row keeps the direction, then the command, payload, plain and status.
        rows << (QStringList{f[2]} + f.mid(4)).join(QLatin1Char(' '));
    }
    // Four exchanges, the key exchange and three commands, each give a request and a reply.
    ASSERT_EQ(rows.size(), 8);
    // The key exchange payloads change from run to run, so only the direction and command are
    // checked.
    EXPECT_TRUE(rows[0].startsWith("-> key_exchange ")) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith("<- key_exchange ")) << rows[1].toStdString();
    // The authorize request's plain payload keeps the two bytes put first, 04 and 60, and shows
    // the six key bytes as zeros, marked as masked.
    EXPECT_EQ(rows.mid(2), (QStringList{
                               "-> get_info - - accepted",
                               "<- get_info * 112233 accepted",
                               "-> set_cards_mask * 5a accepted",
                               "<- set_cards_mask - - accepted",
                               "-> mf_authorize_classic * 0460000000000000 accepted, secrets masked",
                               "<- mf_authorize_classic 0164 - accepted, error reply, device code 0xff64: no "
                               "card in PCD field",
                           }))
        << rows.join('\n').toStdString();
}

// The firmware loader's frames are named in full, and the boot loader's "already in that mode"
// reads as the state it is, in trace show and in Wireshark alike.
TEST_F(CliTraceTest, FirmwareLoaderFramesAreNamedAndModeStatesAreNoErrors) {
    // The fixture's reader is made to answer as a reader in the middle of programming, through its
    // boot loader peripheral.
    kvsim::boot_loader& boot = kvsim::peripherals_of(*reader).boot;
    kvsim::program_boot::answer_as_program_reader(boot);
    {
        // An update cut short before: the reader waits in its boot loader.
        auto hold = bus.hold();
        // in_boot is changed under bus.hold(), so the simulator sees the change whole.
        boot.in_boot = true;
    }
    const QString capture = dir.filePath("firmware.pcapng");
    ASSERT_EQ(Run(QStringList{"--trace", capture, "firmware"} + Com() +
                  QStringList{File("fw.bin", QByteArray(40, '\x5a'))}),
              0)
        << err.toStdString();

    const auto frames = Show(capture);
    QStringList shown;
    std::map<QString, QString> stateOf; // command -> status of its reply saying "already"
    for (const TShownFrame& f : frames) {
        shown << f.command;
        // Every frame's status must be free of the word "unknown".
        EXPECT_FALSE(f.status.contains("unknown"))
            << f.command.toStdString() << ": " << f.status.toStdString();
        // Records each reply whose status says the reader was already in the requested mode.
        if (f.direction == "<-" && f.status.contains("already"))
            stateOf[f.command] = f.status;
    }
    // No listed frame may have a command name starting with command_.
    EXPECT_EQ(shown.filter(QRegularExpression("^command_")), QStringList{}) << shown.join(' ').toStdString();
    EXPECT_TRUE(shown.contains("enter_boot")) << shown.join(' ').toStdString();
    // The last frame listed is leave_boot's reply, since each request is followed by its reply.
    EXPECT_EQ(shown.back(), "leave_boot");
    EXPECT_EQ(stateOf["enter_boot"], "accepted, already in the boot loader");
    EXPECT_EQ(stateOf["leave_boot"], "accepted, already in the application");

    // When tshark is available, the dissector's command names must match the listing, and only the
    // two "already" replies may carry a mode state.
    if (!kv::testing::tshark_path().empty()) {
        QStringList dissected, states;
        for (const auto& row :
             kv::testing::tshark_rows(capture.toStdString(), {"kvbus.command", "kvbus.mode_state"})) {
            dissected << QString::fromStdString(row.at(0));
            if (!row.at(1).empty())
                states << QString::fromStdString(row.at(0) + ": " + row.at(1));
        }
        EXPECT_EQ(dissected, shown) << "Wireshark's dissector and trace show agree";
        EXPECT_EQ(states, (QStringList{"enter_boot: already in the boot loader",
                                       "leave_boot: already in the application"}));
    }
}

} // namespace
