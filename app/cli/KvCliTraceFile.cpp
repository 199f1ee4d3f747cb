#include "KvCliTraceFile.h"

#include "rbus/device_codes.h"
#include "rbus/rbus_command.h"
#include "trace/capture_file.h"

#include <algorithm>
#include <ctime>

namespace {

// Our packets are a few hundred bytes; a block this large is not one of ours and is not read
// into memory (an unknown one is skipped unread).
constexpr std::uint32_t LargestBlock = 1 << 20;

std::uint32_t Swap32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

std::uint32_t Little32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<std::uint32_t>(u[3]) << 24);
}

// Units per second of an if_tsresol value; 0 when it does not fit 64 bits.
std::uint64_t UnitsPerSecond(std::uint8_t resolution) {
    const unsigned exponent = resolution & 0x7Fu;
    if (resolution & 0x80u)
        return exponent < 64 ? std::uint64_t{1} << exponent : 0;
    if (exponent > 19)
        return 0;
    std::uint64_t units = 1;
    for (unsigned i = 0; i < exponent; ++i)
        units *= 10;
    return units;
}

} // namespace

std::uint16_t TKvTraceReader::U16(const char* p) const {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(FBigEndian ? (u[0] << 8) | u[1] : u[0] | (u[1] << 8));
}

std::uint32_t TKvTraceReader::U32(const char* p) const {
    const std::uint32_t v = Little32(p);
    return FBigEndian ? Swap32(v) : v;
}

TKvTraceReader::Result TKvTraceReader::Fail(const QString& reason) {
    FError = QStringLiteral("%1 (block at byte %2)").arg(reason).arg(FOffset);
    return Result::Damaged;
}

bool TKvTraceReader::ReadExactly(char* to, qint64 count) {
    qint64 done = 0;
    while (done < count) {
        const qint64 n = FIn.read(to + done, count - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

TKvTraceReader::Result TKvTraceReader::Next(TKvTracePacket& packet) {
    if (!FError.isEmpty())
        return Result::Damaged;
    for (;;) {
        FOffset = FIn.pos();
        char head[12];
        const qint64 got = FIn.read(head, 8);
        if (got == 0)
            return FStarted ? Result::End : Fail(QStringLiteral("empty file, not a pcapng capture"));
        if (got < 0 || (got < 8 && !ReadExactly(head + got, 8 - got)))
            return Fail(QStringLiteral("truncated block"));
        const std::uint32_t littleType = Little32(head);
        if (littleType == kv::trace::pcapng::section_header_block) {
            // The byte order of the section, and so of its length, comes after the length.
            if (!ReadExactly(head + 8, 4))
                return Fail(QStringLiteral("truncated section header"));
            const std::uint32_t magic = Little32(head + 8);
            if (magic != kv::trace::pcapng::byte_order_magic &&
                Swap32(magic) != kv::trace::pcapng::byte_order_magic)
                return Fail(QStringLiteral("bad byte-order mark"));
            FBigEndian = magic != kv::trace::pcapng::byte_order_magic;
        } else if (!FStarted) {
            return Fail(QStringLiteral("not a pcapng capture"));
        }
        const std::uint32_t type = U32(head);
        const std::uint32_t length = U32(head + 4);
        // A section header holds at least its byte-order mark, version and section length.
        const std::uint32_t shortest = type == kv::trace::pcapng::section_header_block ? 28 : 12;
        if (length < shortest || length % 4 != 0)
            return Fail(QStringLiteral("bad block length %1").arg(length));
        const bool known = type == kv::trace::pcapng::section_header_block ||
                           type == kv::trace::pcapng::interface_description_block ||
                           type == kv::trace::pcapng::enhanced_packet_block;
        if (!known) {
            if (FIn.skip(qint64{length} - 8) != qint64{length} - 8)
                return Fail(QStringLiteral("truncated block"));
            continue;
        }
        if (length > LargestBlock)
            return Fail(QStringLiteral("block of %1 bytes is too large").arg(length));
        const qint64 already = type == kv::trace::pcapng::section_header_block ? 12 : 8;
        QByteArray rest(length - already, Qt::Uninitialized);
        if (!ReadExactly(rest.data(), rest.size()))
            return Fail(QStringLiteral("truncated block"));
        if (U32(rest.constData() + rest.size() - 4) != length)
            return Fail(QStringLiteral("block lengths disagree"));
        const QByteArray body = rest.left(rest.size() - 4);
        if (type == kv::trace::pcapng::section_header_block) {
            if (!SectionHeader(body))
                return Result::Damaged;
        } else if (type == kv::trace::pcapng::interface_description_block) {
            if (!InterfaceDescription(body))
                return Result::Damaged;
        } else if (Packet(body, packet)) {
            return Result::Packet;
        } else if (!FError.isEmpty()) {
            return Result::Damaged;
        }
    }
}

bool TKvTraceReader::SectionHeader(const QByteArray& body) {
    // After the byte-order mark: version major, minor, section length (8 bytes), options.
    if (body.size() < 12 || U16(body.constData()) != 1) {
        Fail(QStringLiteral("unsupported pcapng version"));
        return false;
    }
    FStarted = true;
    FInterfaces.clear();
    return true;
}

bool TKvTraceReader::InterfaceDescription(const QByteArray& body) {
    if (body.size() < 8) {
        Fail(QStringLiteral("short interface description"));
        return false;
    }
    TInterface interface;
    interface.linkType = U16(body.constData());
    qsizetype at = 8;
    while (at + 4 <= body.size()) {
        const std::uint16_t code = U16(body.constData() + at);
        const std::uint16_t size = U16(body.constData() + at + 2);
        at += 4;
        if (code == kv::trace::pcapng::opt_end)
            break;
        if (size > body.size() - at) {
            Fail(QStringLiteral("interface option runs past its block"));
            return false;
        }
        if (code == kv::trace::pcapng::if_name)
            interface.name = QString::fromUtf8(body.constData() + at, size);
        else if (code == kv::trace::pcapng::if_tsresol && size >= 1) {
            interface.unitsPerSecond = UnitsPerSecond(static_cast<std::uint8_t>(body[at]));
            if (interface.unitsPerSecond == 0) {
                Fail(QStringLiteral("unsupported time resolution"));
                return false;
            }
        }
        at += (size + 3) / 4 * 4;
    }
    FInterfaces.push_back(interface);
    return true;
}

bool TKvTraceReader::Packet(const QByteArray& body, TKvTracePacket& packet) {
    // Interface, timestamp high and low, captured and original length, data.
    if (body.size() < 20) {
        Fail(QStringLiteral("short packet block"));
        return false;
    }
    const std::uint32_t id = U32(body.constData());
    const std::uint32_t captured = U32(body.constData() + 12);
    if (id >= FInterfaces.size()) {
        Fail(QStringLiteral("packet of undeclared interface %1").arg(id));
        return false;
    }
    if (captured > static_cast<std::uint32_t>(body.size() - 20)) {
        Fail(QStringLiteral("packet runs past its block"));
        return false;
    }
    const TInterface& interface = FInterfaces[id];
    const std::uint64_t stamp = (std::uint64_t{U32(body.constData() + 4)} << 32) | U32(body.constData() + 8);
    packet.port = interface.name;
    packet.linkType = interface.linkType;
    packet.seconds = stamp / interface.unitsPerSecond;
    packet.nanoseconds =
        static_cast<std::uint32_t>(static_cast<unsigned __int128>(stamp % interface.unitsPerSecond) *
                                   1000000000u / interface.unitsPerSecond);
    packet.data = body.mid(20, captured);
    return true;
}

namespace {

QString Time(const TKvTracePacket& packet) {
    const QString micro = QStringLiteral("%1").arg(packet.nanoseconds / 1000, 6, 10, QLatin1Char('0'));
    std::tm civil{};
    const auto seconds = static_cast<std::time_t>(packet.seconds);
    // Beyond year 9999 the calendar says nothing useful; the raw count still orders the frames.
    if (packet.seconds > 253402300799u || gmtime_r(&seconds, &civil) == nullptr)
        return QStringLiteral("@%1.%2").arg(packet.seconds).arg(micro);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &civil);
    return QStringLiteral("%1.%2Z").arg(QLatin1String(text), micro);
}

QString Hex(const QByteArray& bytes) {
    return bytes.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(bytes.toHex());
}

QString Status(std::uint8_t status) {
    using kv::trace::frame_status;
    switch (static_cast<frame_status>(status)) {
    case frame_status::accepted:
        return QStringLiteral("accepted");
    case frame_status::bad_frame_crc:
        return QStringLiteral("rejected: bad frame CRC");
    case frame_status::bad_data_crc:
        return QStringLiteral("rejected: bad data CRC");
    case frame_status::incomplete:
        return QStringLiteral("rejected: incomplete frame");
    case frame_status::wrong_reply:
        return QStringLiteral("rejected: not the reply to the request");
    }
    return QStringLiteral("receiver status %1").arg(status);
}

// "device code 0x21: <meaning>" of an error reply's payload, read in the command's style; a
// boot loader's "already in that mode" is told as the state it is.
QString ErrorReply(std::uint8_t command, const QByteArray& payload) {
    const char* state = kv::rbus::mode_reached_text(command);
    if (state && payload.size() == 1 && static_cast<std::uint8_t>(payload[0]) == kv::rbus::boot_mode_reached)
        return QLatin1String(state);
    const auto traits = kv::rbus::traits_of(static_cast<kv::rbus::rbus_command>(command));
    const auto reply =
        kv::rbus::rbus_message::from_header(static_cast<std::uint8_t>(0x80u | command),
                                            std::vector<std::uint8_t>(payload.begin(), payload.end()));
    try {
        const std::uint16_t code = kv::rbus::device_code(reply, traits.errors);
        const int error = static_cast<int>(kv::rbus::api_error_of(code));
        return QStringLiteral("error reply, device code 0x%1: %2")
            .arg(code, 2, 16, QLatin1Char('0'))
            .arg(QString::fromStdString(kv::errors::api_error_category().message(error)));
    } catch (const std::exception&) {
        return QStringLiteral("error reply without its code");
    }
}

} // namespace

QString KvTracePrintableName(const QString& name) {
    QString shown;
    for (const char32_t c : name.toUcs4()) {
        const auto category = QChar::category(c);
        const bool hidden = c == U' ' || category == QChar::Other_Control ||
                            category == QChar::Other_Format || category == QChar::Separator_Line ||
                            category == QChar::Separator_Paragraph;
        if (!hidden)
            shown += QString::fromUcs4(&c, 1);
        else if (c <= 0xFF)
            shown += QStringLiteral("\\x%1").arg(static_cast<unsigned>(c), 2, 16, QLatin1Char('0'));
        else if (c <= 0xFFFF)
            shown += QStringLiteral("\\u%1").arg(static_cast<unsigned>(c), 4, 16, QLatin1Char('0'));
        else
            shown += QStringLiteral("\\U%1").arg(static_cast<unsigned>(c), 8, 16, QLatin1Char('0'));
    }
    return shown;
}

QString KvTraceLine(const TKvTracePacket& packet) {
    const QString port = packet.port.isEmpty() ? QStringLiteral("?") : KvTracePrintableName(packet.port);
    const QString time = Time(packet);
    const QByteArray& d = packet.data;
    if (packet.linkType != kv::trace::link_type)
        return QStringLiteral("%1 %2 not a reader bus packet (link type %3)")
            .arg(time, port)
            .arg(packet.linkType);
    if (d.size() < static_cast<qsizetype>(kv::trace::header_size))
        return QStringLiteral("%1 %2 malformed packet of %3 bytes").arg(time, port).arg(d.size());
    const auto u = [&](qsizetype i) { return static_cast<std::uint8_t>(d[i]); };
    const qsizetype wireLength = u(6) | (u(7) << 8);
    const qsizetype header = static_cast<qsizetype>(kv::trace::header_size);
    if (wireLength > d.size() - header)
        return QStringLiteral("%1 %2 malformed packet: frame runs past the packet").arg(time, port);
    const QByteArray wire = d.mid(header, wireLength);
    const QString direction = u(1) == 0   ? QStringLiteral("->")
                              : u(1) == 1 ? QStringLiteral("<-")
                                          : QStringLiteral("?");
    const QString address = u(3) == kv::trace::unknown_address ? QStringLiteral("?") : QString::number(u(3));
    QString command = QStringLiteral("-");
    QByteArray payload;
    if (!wire.isEmpty()) {
        const auto code = static_cast<std::uint8_t>(wire[0] & 0x1F);
        const char* name = kv::rbus::command_name(code);
        command =
            name ? QLatin1String(name) : QStringLiteral("command_0x%1").arg(code, 2, 16, QLatin1Char('0'));
        if (wire.size() > 2)
            payload = wire.mid(2, std::min<qsizetype>(static_cast<std::uint8_t>(wire[1]), wire.size() - 2));
    }
    const bool enciphered = (u(4) & kv::trace::flag_enciphered) != 0;
    const QString plain = enciphered ? Hex(d.mid(header + wireLength)) : QStringLiteral("-");
    QString status = Status(u(5));
    if (u(4) & kv::trace::flag_masked)
        status += QStringLiteral(", secrets masked");
    if (!wire.isEmpty() && (wire[0] & 0x80) != 0)
        status += QStringLiteral(", ") + ErrorReply(static_cast<std::uint8_t>(wire[0] & 0x1F), payload);
    return QStringList{time, port, direction, address, command, Hex(payload), plain, status}.join(
        QLatin1Char(' '));
}
