#include "KvCliSdkTarget.h"

bool KvCliSdkTargetOf(const TKvCliTarget& target, TKvCliSdkTarget& sdk, QString& error) {
    switch (target.kind) {
    case TKvCliTarget::Kind::Usb:
        sdk = {ET_USBHID, target.address.toUtf8(), 0};
        return true;
    case TKvCliTarget::Kind::Com:
        sdk = {ET_SERIAL, target.address.toUtf8(), target.comAddr};
        return true;
    case TKvCliTarget::Kind::Face:
        break;
    }
    error = QStringLiteral("this command needs a USB reader (--usb) or a reader on a line (--com)");
    return false;
}
