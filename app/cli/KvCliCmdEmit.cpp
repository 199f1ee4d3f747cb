// emit: one card emission with the keys of the reader's stored card profile, as the
// window's emission page does it.
#include "KvCliArgs.h"
#include "KvCliCommands.h"
#include "KvCliConnect.h"
#include "KvCliSdkTarget.h"
#include "KvReaderApiBase.h"

#include <QRegularExpression>

namespace {

// Returns true only for 1 to maxDigits hexadecimal digits, in either case. The length test comes
// first, so a 13-digit string fails for maxDigits 12 without the pattern being tried. An empty
// string passes the length test but fails the pattern, because the pattern needs at least one
// digit.
bool Hex(const QString& text, int maxDigits) {
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]+$"));
    return text.size() <= maxDigits && hex.match(text).hasMatch();
}

// Target AES key used when a key option is absent and the profile's AES key string is empty.
// Crypto-1 targets get no such fallback: they take the profile's crypto key even when it is empty.
const QString NoProfileKey = QStringLiteral("FFFFFFFF");

// Every option is checked before any device is touched. Then the SDK opens the target, and the
// card profile is read over a separate link that closes at the end of its scope. The target keys
// are filled in, the card is selected and classified, and the emission runs. Each early return
// carries the status that ctx.Fail or the helper produced.
int Emit(const TKvCliArgs& parsed, TKvCliContext& ctx) {
    TEmissionData e;
    // Giving neither option means the card's UID is copied.
    if (parsed.Has("--data") && parsed.Has("--copy-uid"))
        return ctx.Fail(KvCliUsage, QStringLiteral("give --data or --copy-uid, not both"));
    // CopyUid follows only from --data being absent, so --copy-uid itself matters only to the
    // exclusivity check above.
    e.CopyUid = !parsed.Has("--data");
    // The filler of 32 '0' characters passes the hex check below.
    e.Data = parsed.Has("--data") ? parsed.Value("--data") : QString(32, QLatin1Char('0'));
    if (!Hex(e.Data, 32))
        return ctx.Fail(KvCliUsage, QStringLiteral("--data must be up to 32 hexadecimal digits"));
    // The parser took sl1 or sl3 only.
    const QString level =
        parsed.Has("--target-level") ? parsed.Value("--target-level") : QStringLiteral("sl3");
    // Without --target-level the level is "sl3", so the result is Tl_SL3.
    e.MfTargetLevel = level == QLatin1String("sl1") ? Tl_SL1 : Tl_SL3;
    // Each row ties a key option to the TEmissionData field it fills, its digit limit, and whether
    // its profile fallback is the AES key. The table is walked twice: once to validate the options
    // before the reader is reached, and once to fill the fields after the profile is read.
    const struct {
        const char* option;
        QString* key;
        int digits;
        bool aes;
    } keys[] = {{"--crypto-a", &e.TargetCryptoKeyA, 12, false},
                {"--crypto-b", &e.TargetCryptoKeyB, 12, false},
                {"--aes-a", &e.TargetAesKeyA, 32, true},
                {"--aes-b", &e.TargetAesKeyB, 32, true}};
    // Stops at the first bad value in table order. For example, --crypto-a with 13 digits fails
    // with "up to 12".
    for (const auto& k : keys) {
        const QString option = QString::fromLatin1(k.option);
        if (parsed.Has(option) && !Hex(parsed.Value(option), k.digits))
            return ctx.Fail(
                KvCliUsage,
                QStringLiteral("%1 must be up to %2 hexadecimal digits").arg(option).arg(k.digits));
    }

    const TKvCliSdk opened = KvCliOpenSdk(parsed, ctx);
    if (!opened.sdk)
        return opened.status;
    TKvReaderBase& sdk = *opened.sdk;
    const TKvCliSdkTarget& at = opened.at;
    const TKvCliTarget& target = opened.target;

    // The card's current keys and block are those of the reader's card profile, read through
    // the program's own link, closed again before libkvsdk opens the reader.
    {
        // Set by KvCliConnectAndRead only when it returns no config. It is then returned as is.
        int status = KvCliOk;
        auto config = KvCliConnectAndRead(target, ctx, "reading the reader's card profile", status);
        if (!config)
            return status;
        const auto prof = config->ProfCard();
        if (!prof.IsUsed)
            return ctx.Fail(KvCliFailed,
                            QStringLiteral("%1 holds no card profile; write one first (profiles.card)")
                                .arg(KvCliDescribe(target)));
        // These are the card's current keys and block, which are kept apart from the Target*
        // fields filled below.
        e.CryptoKey = QString::fromStdString(prof.CryptoKeyStr);
        e.AesKey = QString::fromStdString(prof.AesKeyStr);
        e.block = prof.NumerBlock;
    }
    // A given option wins; otherwise the profile key stays. With no key options and an empty
    // profile AES key, both AES targets become NoProfileKey and both Crypto-1 targets become the
    // profile's crypto key.
    for (const auto& k : keys) {
        const QString option = QString::fromLatin1(k.option);
        const QString profileKey = k.aes ? (e.AesKey.isEmpty() ? NoProfileKey : e.AesKey) : e.CryptoKey;
        *k.key = parsed.Has(option) ? parsed.Value(option) : profileKey;
    }

    // Every SDK failure below goes through KvCliSdkFailure, with a phrase naming the step that
    // failed.
    const auto sdkFailure = [&](const QString& what) { return KvCliSdkFailure(sdk, ctx, what); };
    if (!sdk.InitDevice(at.type, at.address, at.device, false, 0))
        return sdkFailure(QStringLiteral("initialising ") + KvCliDescribe(target));
    // Zero-initialised, then filled by Iso_Ras and completed by Iso_CheckMfCardType.
    TcardData card{};
    if (!sdk.Iso_Ras(at.type, at.address, at.device, card, true))
        return sdkFailure(QStringLiteral("selecting the card in the field"));
    // False only for a card without RATS, which is classified all the same.
    sdk.Iso_CheckMfCardType(at.type, at.address, at.device, card);
    const QString type = TKvReaderBase::MfCardType2Str(card.CardType);
    // Only the LT_None and LT_Sl2 security levels are refused; every other level goes on to the
    // emission.
    if (card.SecLevel == LT_None || card.SecLevel == LT_Sl2)
        return ctx.Fail(KvCliFailed, QStringLiteral("the card (%1) cannot be emitted").arg(type));
    // Once begun, an emission runs to its end: a card left half emitted is worse than a late stop.
    if (ctx.Interrupted())
        return ctx.Interruption();
    // Set after the last interruption check and just before the emission starts, so it holds for
    // every return from here on.
    ctx.outcomeFinal = true;
    if (!sdk.Emission(at.type, at.address, at.device, card, e))
        return sdkFailure(QStringLiteral("the emission"));
    QString uid;
    // Converts all sizeof card.Uid bytes of the card record as the emission left it.
    TKvReaderBase::ArrayToHexString(card.Uid, sizeof card.Uid, uid);
    ctx.out << "emitted " << type << " UID " << uid << Qt::endl;
    return KvCliOk;
}

} // namespace

TKvCliCommand KvCliEmitCommand() {
    auto options = KvCliTargetOptions();
    // The "sl1 sl3" entry restricts --target-level to these two values, which Emit relies on when
    // it maps the level.
    options.insert(options.end(), {{"--data", "HEX"},
                                   {"--copy-uid"},
                                   {"--target-level", "L", false, nullptr, "sl1 sl3"},
                                   {"--crypto-a", "KEY"},
                                   {"--crypto-b", "KEY"},
                                   {"--aes-a", "KEY"},
                                   {"--aes-b", "KEY"}});
    return {
        "emit",
        "emit the card in the field with the reader's card profile",
        QString::fromLatin1(
            "usage: kvcfg emit TARGET [--data HEX | --copy-uid] [--target-level sl1|sl3]\n"
            "                         [--crypto-a KEY] [--crypto-b KEY] [--aes-a KEY] [--aes-b KEY]\n"
            "Emits the MIFARE card in the reader's field: the card's current keys and block come from\n"
            "the card profile stored in the reader; the card gets the target keys, the data block and,\n"
            "for MIFARE Plus, the target security level.\n"
            "  --data HEX          block data, up to 32 hexadecimal digits\n"
            "  --copy-uid          write the card's UID as block data (the default without --data)\n"
            "  --target-level L    sl1 or sl3 (default sl3)\n"
            "  --crypto-a/-b KEY   target Crypto-1 keys, up to 12 hexadecimal digits\n"
            "  --aes-a/-b KEY      target AES keys, up to 32 hexadecimal digits\n"
            "A target key not given stays the profile's key (FFFFFFFF for an AES key the profile lacks),\n"
            "so that an emission without key options writes only the data.\n\n") +
            QLatin1String(KvCliTargetHelp),
        options,
        0,
        Emit};
}
