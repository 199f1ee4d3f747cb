#include "KvReaderApiBase.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "KvHexBytes.h"
#include "KvReaderApi.h"
#include "KvReaderApiDef.h"
#include "KvReaderApiReports.h"
#include "KvReaderApiThreads.h"
#include "KvServiceControl.h"
#include "PlatformServiceControl.h"

namespace {

TPKV_ENDPOINT Endpoint(TKV_ENDPOINT_TYPE type, const QByteArray& address) {
    return TPKV_ENDPOINT{type, address.constData()};
}

// The facade that loaded the library; only it releases it, so a facade replaced by a newer
// one cannot unload the library from under its successor. Facades live on one thread.
TKvReaderBase* LibraryOwner = nullptr;
std::vector<TKvReaderBase*> LiveFacades;

} // namespace

TKvReaderBase::TKvReaderBase(std::shared_ptr<TServiceControl> service, QObject* parent)
    : QObject(parent), service_(std::move(service)) {
    if (!service_)
        service_ = MakePlatformServiceControl();
    LiveFacades.push_back(this);
    InitLibrary();
}

TKvReaderBase::~TKvReaderBase() {
    QuiesceForUnload();
    SetOnCardFind(nullptr);
    SetOnCardFindJsonXml(nullptr);
    LiveFacades.erase(std::remove(LiveFacades.begin(), LiveFacades.end(), this), LiveFacades.end());
    if (LibraryOwner == this) {
        // Facades still alive use the same library: none of their threads may be inside it.
        for (auto* facade : LiveFacades)
            facade->QuiesceForUnload();
        ReleaseLibrary();
        LibraryOwner = nullptr;
    }
}

void TKvReaderBase::InitLibrary() {
    try {
        // A library left loaded by another facade is started afresh; no facade's threads
        // may be inside it while it goes.
        if (KvSdkLoaded()) {
            for (auto* facade : LiveFacades)
                facade->QuiesceForUnload();
            SetOnCardFind(nullptr);
            SetOnCardFindJsonXml(nullptr);
            ReleaseLibrary();
        }
        LibraryOwner = nullptr;
        if (!LoadKvSdk())
            return;
        LibraryOwner = this;
        FlastError = KvSdk.KV_InitializeLib();
        created_ = FlastError == KV_SUCCESS;
    } catch (...) {
    }
}

void TKvReaderBase::QuiesceForUnload() {
    StopCardFind();
    FCardSearch.reset();
    JoinFirmwareThread();
}

void TKvReaderBase::ReleaseLibrary() {
    if (!KvSdkLoaded())
        return;
    try {
        FlastError = KvSdk.KV_Uninitialize();
    } catch (...) {
    }
    UnloadKvSdk();
}

bool TKvReaderBase::IsKvLoaded() const {
    return KvSdkLoaded();
}

void TKvReaderBase::SetOnCardFind(TCardFind handler) {
    std::lock_guard lock(handlersMutex_);
    FOnCardFind = std::move(handler);
}

void TKvReaderBase::SetOnCardFindJsonXml(TCardFindJsonXml handler) {
    std::lock_guard lock(handlersMutex_);
    FOnCardFindJsonXml = std::move(handler);
}

void TKvReaderBase::SetOnError(TOnErrorProc handler) {
    std::lock_guard lock(handlersMutex_);
    FOnError = std::move(handler);
}

bool TKvReaderBase::Store(std::uint32_t result) {
    FlastError = result;
    return result == KV_SUCCESS;
}

bool TKvReaderBase::FindEndPoints(TKV_ENDPOINT_TYPE filter, TKV_LIST_ENDPOINT_INFO& ListEndpoint) {
    if (!IsKvLoaded())
        return false;
    StopCardFind();
    std::uint32_t handle = 0;
    std::uint32_t count = 0;
    if (!Store(KvSdk.KV_FindEndPoints(&handle, filter, &count)))
        return false;
    ListEndpoint.assign(count, TKV_ENDPOINT_INFO{});
    for (std::uint32_t i = 0; i < count; ++i) {
        TKV_ENDPOINT_INFO info{};
        if (KvSdk.KV_GetFoundEndPointInfo(handle, i, &info) == KV_SUCCESS)
            ListEndpoint[i] = info;
    }
    KvSdk.KV_CloseResource(handle);
    return count > 0;
}

bool TKvReaderBase::FindEndPoints(TKV_ENDPOINT_TYPE filter, QString& ListEndpointJson) {
    TKV_LIST_ENDPOINT_INFO list;
    if (!FindEndPoints(filter, list)) {
        ListEndpointJson.clear();
        return false;
    }
    ListEndpointJson = EndpointReport(FStrOutFormat, list);
    return true;
}

bool TKvReaderBase::FindInitFirstDevice(TKV_ENDPOINT_TYPE filter, std::uint8_t DeviceAddress,
                                        std::uint8_t CardMask, QByteArray& EndPointAddress) {
    TKV_LIST_ENDPOINT_INFO list;
    if (!FindEndPoints(filter, list))
        return false;
    for (const auto& e : list) {
        const QByteArray address(e.address, static_cast<qsizetype>(strnlen(e.address, sizeof e.address)));
        if (InitDevice(static_cast<TKV_ENDPOINT_TYPE>(e.ENDPOINT_TYPE), address, DeviceAddress, true,
                       CardMask)) {
            EndPointAddress = address;
            return true;
        }
    }
    return false;
}

bool TKvReaderBase::WorkstationServiceRunning() {
    try {
        return service_ && ServiceCountsAsRunning(service_->QueryState(KvWorkstationServiceName));
    } catch (...) {
        return false; // a service that cannot be queried counts as stopped
    }
}

void TKvReaderBase::RaiseError(std::uint32_t code) {
    QString text;
    GetLasrErrorrEn(text);
    TOnErrorProc handler;
    {
        std::lock_guard lock(handlersMutex_);
        handler = FOnError;
    }
    if (handler)
        handler(code, text);
    emit errorRaised(code, text);
}

bool TKvReaderBase::InitDevice(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                               std::uint8_t DevAddress, bool ClearProf, std::uint8_t CardMask) {
    if (!IsKvLoaded())
        return false;
    StopCardFind();
    if (WorkstationServiceRunning()) {
        FlastError = KvErrServiceRunning;
        RaiseError(KvErrServiceRunning);
        return false;
    }
    const auto endpoint = Endpoint(EndpointType, EndPointAddress);
    KvSdk.KV_CloseDevice(&endpoint, DevAddress);
    if (!Store(KvSdk.KV_InitDevice(&endpoint, DevAddress)))
        return false;
    if (CardMask != 0)
        Store(KvSdk.KV_SetCardsMask(&endpoint, DevAddress, CardMask));
    if (ClearProf)
        Store(KvSdk.KV_ClearProfiles(&endpoint, DevAddress));
    return true;
}

bool TKvReaderBase::GetInfoEx(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                              std::uint8_t DevAddress, PKV_DEVICE_INFO_EXT DeviceInfo) {
    if (!IsKvLoaded())
        return false;
    const auto endpoint = Endpoint(EndpointType, EndPointAddress);
    return Store(KvSdk.KV_GetInfoExt(&endpoint, DevAddress, DeviceInfo));
}

bool TKvReaderBase::GetInfoEx(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                              std::uint8_t DevAddress, QString& DeviceInfoJson) {
    TKV_DEVICE_INFO_EXT info{};
    if (!GetInfoEx(EndpointType, EndPointAddress, DevAddress, &info))
        return false;
    DeviceInfoJson = DeviceReport(FStrOutFormat, info);
    return true;
}

bool TKvReaderBase::GetStatus(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                              std::uint8_t DevAddress, TKV_STATUS_TYPE& StatusType, std::uint8_t& PinStates,
                              TKV_CARD_INFO& CardInfo, TKV_CARD_MEMORY& Memory) {
    if (!IsKvLoaded())
        return false;
    StopCardFind();
    const auto endpoint = Endpoint(EndpointType, EndPointAddress);
    return Store(KvSdk.KV_GetStatus(&endpoint, DevAddress, &StatusType, &PinStates, &CardInfo, &Memory));
}

bool TKvReaderBase::GetStatus(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                              std::uint8_t DevAddress, QString& CardDataJson) {
    TKV_STATUS_TYPE status = 0;
    std::uint8_t pins = 0;
    TKV_CARD_INFO card{};
    TKV_CARD_MEMORY memory{};
    if (!GetStatus(EndpointType, EndPointAddress, DevAddress, status, pins, card, memory))
        return false;
    CardDataJson = CardDataText(status, pins, card, memory);
    return true;
}

bool TKvReaderBase::SetCardsMask(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                                 std::uint8_t DevAddress, std::uint8_t CardMask) {
    if (!IsKvLoaded())
        return false;
    StopCardFind();
    const auto endpoint = Endpoint(EndpointType, EndPointAddress);
    return Store(KvSdk.KV_SetCardsMask(&endpoint, DevAddress, CardMask));
}

bool TKvReaderBase::ClearProfiles(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                                  std::uint8_t DevAddress) {
    if (!IsKvLoaded())
        return false;
    StopCardFind();
    const auto endpoint = Endpoint(EndpointType, EndPointAddress);
    return Store(KvSdk.KV_ClearProfiles(&endpoint, DevAddress));
}

bool TKvReaderBase::WriteProfile(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                                 std::uint8_t DevAddress, std::uint8_t profileNum, std::uint8_t BlockNum,
                                 PKV_CARD_AUTH_PARAMS pCardAuthParams) {
    if (!IsKvLoaded())
        return false;
    StopCardFind();
    const auto endpoint = Endpoint(EndpointType, EndPointAddress);
    return Store(KvSdk.KV_WriteProfile(&endpoint, DevAddress, profileNum, BlockNum, pCardAuthParams));
}

bool TKvReaderBase::MF_ReadBlock(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                                 std::uint8_t DevAddress, std::uint8_t BlockNum, std::uint8_t flags,
                                 void* pDataBuf, int dataBufSize) {
    if (!IsKvLoaded())
        return false;
    StopCardFind();
    const auto endpoint = Endpoint(EndpointType, EndPointAddress);
    return Store(KvSdk.KV_MF_ReadBlock(&endpoint, DevAddress, BlockNum, flags, pDataBuf, dataBufSize));
}

bool TKvReaderBase::MF_WriteBlock(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                                  std::uint8_t DevAddress, std::uint8_t BlockNum, std::uint8_t flags,
                                  const void* pDataBuf, int dataBufSize) {
    if (!IsKvLoaded())
        return false;
    StopCardFind();
    const auto endpoint = Endpoint(EndpointType, EndPointAddress);
    return Store(KvSdk.KV_MF_WriteBlock(&endpoint, DevAddress, BlockNum, flags, pDataBuf, dataBufSize));
}

bool TKvReaderBase::MF_AuthorizeClassic(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                                        std::uint8_t DevAddress, std::uint8_t BlockNum, std::uint8_t keyType,
                                        const void* pKeyBuf) {
    if (!IsKvLoaded())
        return false;
    StopCardFind();
    const auto endpoint = Endpoint(EndpointType, EndPointAddress);
    return Store(KvSdk.KV_MF_AuthorizeClassic(&endpoint, DevAddress, BlockNum, keyType, pKeyBuf));
}

void TKvReaderBase::JoinFirmwareThread() {
    if (firmwareThread_.joinable())
        firmwareThread_.join();
}

bool TKvReaderBase::UpdateFirmware(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                                   std::uint8_t DevAddress, const QString& fwFile,
                                   TKV_FIRMWARE_PROGRESS CallBack) {
    if (!IsKvLoaded())
        return false;
    StopCardFind();
    // One update at a time; the library could not run two on one reader anyway.
    JoinFirmwareThread();
    firmwareThread_ = std::thread(
        [this, EndpointType, address = EndPointAddress, DevAddress, file = fwFile.toUtf8(), CallBack] {
            const auto endpoint = Endpoint(EndpointType, address);
            FlastError = KvSdk.KV_UpdateFirmware(&endpoint, DevAddress, file.constData(), CallBack);
        });
    return FlastError == KV_SUCCESS;
}

bool TKvReaderBase::GetVersion(QString& Version) const {
    if (!IsKvLoaded())
        return false;
    const std::uint32_t version = KvSdk.KV_GetVersion();
    Version = QStringLiteral("%1.%2").arg(version >> 16).arg(version & 0xFFFF);
    return true;
}

std::uint32_t TKvReaderBase::GetLasrErrorr(QString& Error) const {
    const std::uint32_t code = FlastError;
    if (const char* text = ErrorTextRu(code))
        Error = QString::fromUtf8(text);
    return code;
}

std::uint32_t TKvReaderBase::GetLasrErrorrEn(QString& Error) const {
    const std::uint32_t code = FlastError;
    if (const char* text = ErrorTextEn(code))
        Error = QString::fromUtf8(text);
    return code;
}

void TKvReaderBase::GetLastSysError(QString& Error) {
    Error = QString::fromLocal8Bit(std::strerror(errno));
}

void TKvReaderBase::ArrayToHexString(const void* Buf, int Len, QString& Out) {
    ::ArrayToHexString(Buf, Len, Out);
}

void TKvReaderBase::HexStringToArray(const QString& key, std::uint8_t* Buf, std::uint8_t Len) {
    ::HexStringToArray(key, Buf, Len);
}

QString TKvReaderBase::CardUid2Code(const TKV_CARD_UID& cardUid) const {
    return UidToCode(cardUid, FLengthCode, FReverseCodeUid);
}

QString TKvReaderBase::CardDataText(TKV_STATUS_TYPE StatusType, std::uint8_t PinStates,
                                    const TKV_CARD_INFO& CardInfo, const TKV_CARD_MEMORY& Memory) const {
    const QString code = CardUid2Code(CardInfo.cardUid);
    if (FCodeFormat == CfNum)
        return code;
    return CardReport(FStrOutFormat, StatusType, PinStates, CardInfo, Memory, code);
}

QString TKvReaderBase::EndpointType2Str(std::uint8_t type) {
    return EndpointTypeText(type);
}

QString TKvReaderBase::ReaderType2Str(std::uint8_t type) {
    return ReaderTypeText(type);
}

QString TKvReaderBase::StageType2Str(int stage) {
    return StageTypeText(stage);
}

QString TKvReaderBase::StatusType2Str(std::uint8_t status) {
    return StatusTypeTextRu(status);
}

QString TKvReaderBase::StatusType2StrEn(std::uint8_t status) {
    return StatusTypeTextEn(status);
}

QString TKvReaderBase::CardType2Str(std::uint8_t type) {
    return CardTypeText(type);
}

QString TKvReaderBase::MfCardType2Str(int type) {
    return MfCardTypeText(type);
}
