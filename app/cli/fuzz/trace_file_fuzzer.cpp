// 'kvcfg trace show' on arbitrary bytes: the capture reader must stop at the end or at the first
// damage, and every packet it hands over must print, whatever the file holds.
#include <QBuffer>

#include <cstdint>

#include "KvCliTraceFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TKvTraceReader reader(buffer);
    TKvTracePacket packet;
    while (reader.Next(packet) == TKvTraceReader::Result::Packet)
        (void)KvTraceLine(packet);
    return 0;
}
