// Reading a frame trace back: a pcapng reader that takes hostile files (every length is checked
// against the block that holds it, blocks it does not know are skipped) and the text line of
// one captured frame.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <vector>

struct TKvTracePacket {
    QString port;           // the interface's name
    std::uint16_t linkType; // the interface's link type
    std::uint64_t seconds;  // since the epoch
    std::uint32_t nanoseconds;
    QByteArray data; // as captured
};

class TKvTraceReader {
public:
    // Reads from `in`, which must stay open while the reader is used.
    explicit TKvTraceReader(QIODevice& in) : FIn(in) {}

    enum class Result { Packet, End, Damaged };
    // The next packet of any interface. Damaged, with the reason and the block's offset in
    // Error(), when the file is not pcapng or a block is cut short or inconsistent; nothing is
    // read after that.
    Result Next(TKvTracePacket& packet);
    const QString& Error() const { return FError; }

private:
    struct TInterface {
        QString name;
        std::uint16_t linkType = 0;
        std::uint64_t unitsPerSecond = 1000000;
    };

    Result Fail(const QString& reason);
    bool ReadExactly(char* to, qint64 count);
    bool SectionHeader(const QByteArray& body);
    bool InterfaceDescription(const QByteArray& body);
    bool Packet(const QByteArray& body, TKvTracePacket& packet);
    std::uint16_t U16(const char* p) const;
    std::uint32_t U32(const char* p) const;

    QIODevice& FIn;
    qint64 FOffset = 0;    // of the block being read
    bool FStarted = false; // a section header was read
    bool FBigEndian = false;
    std::vector<TInterface> FInterfaces;
    QString FError;
};

// `name` with every character that could break a line or move the terminal's cursor (control and
// format characters, line and paragraph separators) and every space shown as \xNN, \uNNNN or
// \UNNNNNNNN: a name read from a capture prints as one word on its own line.
QString KvTracePrintableName(const QString& name);

// "2026-12-13T07:10:01.123456Z /dev/ttyUSB0 -> 1 read_settings_block 000000 - accepted": time,
// port, direction, bus address, command, payload as on the wire, deciphered payload ('-' for a
// frame that was not enciphered), what the receiver made of the frame.
QString KvTraceLine(const TKvTracePacket& packet);
