#include "KvCliSdkTarget.h"

#include "communication/enumerate_ports.h"

namespace {

// libkvsdk names a USB reader by its serial number; a device path given on the command line
// is turned into the serial number of the reader behind it.
bool UsbSerialOf(const QString& path, QByteArray& serial) {
    try {
        for (const auto& port : communication::enumerate_ports(communication::endpoint_type_usbhid,
                                                               &communication::default_reader_filter)) {
            if (QString::fromStdString(port.path) == path) {
                serial = QByteArray::fromStdString(port.address);
                return true;
            }
        }
    } catch (const std::exception&) {
        // an unreadable device list finds nothing
    }
    return false;
}

} // namespace

int KvCliSdkTargetOf(const TKvCliTarget& target, TKvCliSdkTarget& sdk, QString& error) {
    switch (target.kind) {
    case TKvCliTarget::Kind::Usb:
        sdk = {ET_USBHID, target.address.toUtf8(), 0};
        if (target.address.contains(QLatin1Char('/')) && !UsbSerialOf(target.address, sdk.address)) {
            error = QStringLiteral("no USB reader is attached at %1").arg(target.address);
            return KvCliFailed;
        }
        return KvCliOk;
    case TKvCliTarget::Kind::Com:
        sdk = {ET_SERIAL, target.address.toUtf8(), target.comAddr};
        return KvCliOk;
    case TKvCliTarget::Kind::Face:
        break;
    }
    error = QStringLiteral("this command needs a USB reader (--usb) or a reader on a line (--com)");
    return KvCliUsage;
}
