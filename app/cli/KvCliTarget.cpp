#include "KvCliTarget.h"

#include "KvConfStore.h"
#include "KvReaderConfig.h"

namespace {

// The password the window last used, else the terminals' factory password.
QString StoredFacePassword(const QString& folder) {
    TConf conf;
    TConfStore(folder).Load(conf);
    return conf.FxPass.isEmpty() ? TFaceDriverSettings{}.DefaultPass : conf.FxPass;
}

} // namespace

std::vector<TKvCliOption> KvCliTargetOptions() {
    return {{"--usb", "SERIAL"},
            {"--com", "PORT"},
            {"--addr", "N"},
            {"--face", "HOST[:PORT]"},
            {"--pass", "PASSWORD"}};
}

const char* const KvCliTargetHelp =
    "Target (exactly one):\n"
    "  --usb SERIAL          a USB reader by its serial number or its device path (/dev/hidrawN)\n"
    "  --com PORT [--addr N]\n"
    "                        a reader on an RS-485 line: port path and bus address 0-3 (default 0)\n"
    "  --face HOST[:PORT] [--pass PASSWORD]\n"
    "                        a face terminal (port 8090 by default); the password may also come\n"
    "                        from the environment variable KVCFG_FACE_PASS\n";

bool KvCliParseTarget(const TKvCliArgs& args, const TKvCliContext& ctx, TKvCliTarget& target,
                      QString& error) {
    const int named = int(args.Has("--usb")) + int(args.Has("--com")) + int(args.Has("--face"));
    if (named != 1) {
        error = named == 0 ? QStringLiteral("no target: give --usb, --com or --face")
                           : QStringLiteral("give only one of --usb, --com and --face");
        return false;
    }
    if (args.Has("--addr") && !args.Has("--com")) {
        error = QStringLiteral("--addr goes with --com");
        return false;
    }
    if (args.Has("--pass") && !args.Has("--face")) {
        error = QStringLiteral("--pass goes with --face");
        return false;
    }
    if (args.Has("--usb")) {
        target.kind = TKvCliTarget::Kind::Usb;
        target.address = args.Value("--usb");
    } else if (args.Has("--com")) {
        target.kind = TKvCliTarget::Kind::Com;
        target.address = args.Value("--com");
        if (args.Has("--addr")) {
            bool ok = false;
            const uint addr = args.Value("--addr").toUInt(&ok);
            if (!ok || addr > 3) {
                error = QStringLiteral("--addr must be 0, 1, 2 or 3");
                return false;
            }
            target.comAddr = static_cast<quint8>(addr);
        }
    } else {
        target.kind = TKvCliTarget::Kind::Face;
        target.address = args.Value("--face");
        if (args.Has("--pass"))
            target.pass = args.Value("--pass");
        else if (qEnvironmentVariableIsSet("KVCFG_FACE_PASS"))
            target.pass = qEnvironmentVariable("KVCFG_FACE_PASS");
        else
            target.pass = StoredFacePassword(ctx.configFolder);
    }
    if (target.address.isEmpty()) {
        error = QStringLiteral("the target's address is empty");
        return false;
    }
    return true;
}

bool KvCliSelect(TKvReaderConfig& config, const TKvCliTarget& target, QString& error) {
    switch (target.kind) {
    case TKvCliTarget::Kind::Com:
        config.SetConType(TConType::CtCom);
        config.SethidSerial(target.address);
        config.SetComAdr(target.comAddr);
        return true;
    case TKvCliTarget::Kind::Face:
        config.SetConType(TConType::CtIP);
        config.SetDrviverIp(target.address);
        config.SetDrviverPass(target.pass);
        return true;
    case TKvCliTarget::Kind::Usb:
        config.SetConType(TConType::CtUsb);
        if (target.address.contains(QLatin1Char('/'))) {
            config.SethidSerial(target.address);
            return true;
        }
        config.EnumurateDev();
        for (const QString& entry : config.DeviceSerialList()) {
            const auto eq = entry.indexOf(QLatin1Char('='));
            if (entry.left(eq) == target.address) {
                config.SethidSerial(entry.mid(eq + 1));
                return true;
            }
        }
        error = QStringLiteral("no USB reader with serial number '%1' is attached").arg(target.address);
        return false;
    }
    return false;
}

QString KvCliDescribe(const TKvCliTarget& target) {
    switch (target.kind) {
    case TKvCliTarget::Kind::Usb:
        return QStringLiteral("the USB reader %1").arg(target.address);
    case TKvCliTarget::Kind::Com:
        return QStringLiteral("the reader at %1 address %2").arg(target.address).arg(target.comAddr);
    case TKvCliTarget::Kind::Face:
        return QStringLiteral("the reader of the face terminal %1").arg(target.address);
    }
    return {};
}
