// The facade's card search and card selection.
#include <chrono>
#include <thread>

#include "KvHexBytes.h"
#include "KvMfCardClass.h"
#include "KvReaderApi.h"
#include "KvReaderApiBase.h"
#include "KvReaderApiThreads.h"

namespace {

constexpr int RasAttempts = 3;
// The field is off for this long before each selection so the card starts afresh.
constexpr std::chrono::milliseconds FieldResetPause{50};
constexpr std::uint8_t Sl3TestCommand = 0x78;
constexpr std::uint8_t IsoStatusOk = 0x90;
constexpr int IsoBufferSize = 256;

// The reading's key: the UID from byte 7 down to byte 0; empty for "no card".
QString CardKey(TKV_STATUS_TYPE status, const TKV_CARD_INFO& card) {
    if (status == KvStatusNoCard)
        return {};
    std::uint8_t reversed[8];
    for (int i = 0; i < 8; ++i)
        reversed[i] = card.cardUid[7 - i];
    QString key;
    ArrayToHexString(reversed, 8, key);
    return key;
}

} // namespace

bool TKvReaderBase::StartCardFind(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                                  std::uint8_t DevAddress) {
    // The running search is stopped first: it writes these fields from its own thread.
    if (IsKvLoaded())
        StopCardFind();
    FLastKey.clear();
    FLastStatus = 255;
    if (!IsKvLoaded())
        return false;
    try {
        FCardSearch.reset();
        FCardSearch = std::make_unique<TCardSearch>(
            EndpointType, EndPointAddress, DevAddress,
            [this](TKV_STATUS_TYPE s, std::uint8_t p, const TKV_CARD_INFO& c, const TKV_CARD_MEMORY& m) {
                DoCardFind(s, p, c, m);
            },
            [this](std::uint32_t code) { DoSearchError(code); });
        FCardSearch->Start();
        return true;
    } catch (...) {
        return false;
    }
}

bool TKvReaderBase::StopCardFind() {
    if (!FCardSearch)
        return true;
    // From an event handler on the search thread: ask it to end, it cannot wait for itself.
    if (FCardSearch->IsSearchThread()) {
        FCardSearch->Terminate();
        return true;
    }
    FCardSearch->Stop();
    FCardSearch.reset();
    return true;
}

bool TKvReaderBase::CheckStartCardFind() const {
    return FCardSearch && !FCardSearch->Finished();
}

void TKvReaderBase::DoCardFind(TKV_STATUS_TYPE StatusType, std::uint8_t PinStates,
                               const TKV_CARD_INFO& CardInfo, const TKV_CARD_MEMORY& Memory) {
    const QString key = CardKey(StatusType, CardInfo);
    if (key == FLastKey && StatusType == FLastStatus)
        return;
    bool raise = false;
    if (StatusType == KvStatusNoCard) {
        FLastKey.clear();
        raise = !FIgnoreNoCardEv;
    } else if (StatusType == KvStatusNoMemory || StatusType == KvStatusMemoryError ||
               StatusType == KvStatusAuthorised) {
        FLastKey = key;
        raise = true;
    }
    // Other statuses raise nothing but are remembered, so the next known reading is new.
    FLastStatus = StatusType;
    if (!raise)
        return;
    TCardFind onCard;
    TCardFindJsonXml onText;
    {
        std::lock_guard lock(handlersMutex_);
        onCard = FOnCardFind;
        onText = FOnCardFindJsonXml;
    }
    const QString text = CardDataText(StatusType, PinStates, CardInfo, Memory);
    if (onCard)
        onCard(StatusType, PinStates, CardInfo, Memory);
    if (onText)
        onText(text);
    emit cardFound(StatusType, PinStates, CardInfo, Memory);
    emit cardFoundText(text);
}

void TKvReaderBase::DoSearchError(std::uint32_t code) {
    FlastError = code;
    RaiseError(code);
}

bool TKvReaderBase::Iso_Ras(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                            std::uint8_t DevAddress, TcardData& CardData, bool NeedRats) {
    CardData.CardType = CT_Unknown;
    CardData.SecLevel = LT_None;
    CardData.IsGetVersion = false;
    if (!IsKvLoaded())
        return false;
    StopCardFind();
    const TPKV_ENDPOINT endpoint{EndpointType, EndPointAddress.constData()};
    for (int attempt = 0; attempt < RasAttempts; ++attempt) {
        CardData.RatsOk = false;
        CardData.AtsSize = -1;
        CardData.RasOk = false;
        KvSdk.KV_ResetField(&endpoint, DevAddress);
        std::this_thread::sleep_for(FieldResetPause);
        // The record is packed: its words are filled through aligned copies.
        std::uint16_t sak = CardData.Sak;
        std::uint16_t atqa = CardData.Atqa;
        const bool selected =
            Store(KvSdk.KV_Iso_Ras(&endpoint, DevAddress, &sak, &atqa, CardData.Uid, sizeof CardData.Uid));
        CardData.Sak = sak;
        CardData.Atqa = atqa;
        if (!selected)
            continue;
        CardData.RasOk = true;
        if (!NeedRats)
            break;
        std::int32_t length = 0;
        if (KvSdk.KV_Iso_Rats(&endpoint, DevAddress, CardData.AtsBuf, IsoBufferSize, &length) != KV_SUCCESS)
            continue;
        CardData.AtsSize = length;
        CardData.RatsOk = true;
        break;
    }
    // A RATS that failed every time still leaves a selected card; RatsOk tells the caller.
    return CardData.RasOk && FlastError == KV_SUCCESS;
}

bool TKvReaderBase::Iso_CheckMfCardType(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                                        std::uint8_t DevAddress, TcardData& CardData) {
    CardData.IsGetVersion = false;
    // Without the library the SL3 test cannot be sent; the card is classified without it.
    if (!CardData.RatsOk || !IsKvLoaded()) {
        ClassifyMfCard(CardData, false);
        return false;
    }
    const TPKV_ENDPOINT endpoint{EndpointType, EndPointAddress.constData()};
    std::uint8_t answer[IsoBufferSize] = {};
    std::int32_t length = 0;
    const KV_RESULT result =
        KvSdk.KV_Iso_Exchange(&endpoint, DevAddress, &Sl3TestCommand, 1, answer, IsoBufferSize, &length);
    ClassifyMfCard(CardData, result == KV_SUCCESS && length > 0 && answer[0] == IsoStatusOk);
    return true;
}
