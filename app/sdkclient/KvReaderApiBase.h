// The program's single object in front of libkvsdk: each library call as a method that
// names the endpoint by type and address, the library's last result code with its texts,
// text reports, the card search thread and card emission.
//
// The facade is used from one thread (the window's). The card search calls back from its
// own thread: OnCardFind and OnCardFindJsonXml run there and the signals cardFound and
// cardFoundText are emitted there; OnError and errorRaised come from the search thread for
// a failed poll and from the caller's thread for InitDevice's service check. Receivers
// must not touch widgets from the callbacks: a window connects to the signals (queued, the
// default across threads) or marshals to its own thread itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "KvReaderApiType.h"

class TCardSearch;
class TServiceControl;

class TKvReaderBase : public QObject {
    Q_OBJECT
public:
    using TCardFind = std::function<void(TKV_STATUS_TYPE StatusType, std::uint8_t PinStates,
                                         const TKV_CARD_INFO& CardInfo, const TKV_CARD_MEMORY& Memory)>;
    using TCardFindJsonXml = std::function<void(const QString& CardDataJson)>;
    using TOnErrorProc = std::function<void(std::uint32_t ErrCode, const QString& ErrStr)>;

    // Loads and initialises the library. `service` answers the workstation service check of
    // InitDevice; null means systemd on the system bus.
    explicit TKvReaderBase(std::shared_ptr<TServiceControl> service = nullptr, QObject* parent = nullptr);
    ~TKvReaderBase() override;
    TKvReaderBase(const TKvReaderBase&) = delete;
    TKvReaderBase& operator=(const TKvReaderBase&) = delete;

    // False when the library was not found or its initialisation failed (the last error tells).
    bool Created() const { return created_; }

    bool IsKvLoaded() const;
    bool IgnoreNoCardEvent() const { return FIgnoreNoCardEv; }
    void SetIgnoreNoCardEvent(bool value) { FIgnoreNoCardEv = value; }
    TStrOutFormat StrOutFormat() const { return FStrOutFormat; }
    void SetStrOutFormat(TStrOutFormat value) { FStrOutFormat = value; }
    TCodeFormat CodeFormat() const { return FCodeFormat; }
    void SetCodeFormat(TCodeFormat value) { FCodeFormat = value; }
    bool ReverseCodeUid() const { return FReverseCodeUid; }
    void SetReverseCodeUid(bool value) { FReverseCodeUid = value; }
    std::uint8_t LengthCode() const { return FLengthCode; }
    void SetLengthCode(std::uint8_t value) { FLengthCode = value; }
    void SetOnCardFind(TCardFind handler);
    void SetOnCardFindJsonXml(TCardFindJsonXml handler);
    void SetOnError(TOnErrorProc handler);

    // Device operations: true when the library answered success; the last error keeps its code.
    bool FindEndPoints(TKV_ENDPOINT_TYPE filter, TKV_LIST_ENDPOINT_INFO& ListEndpoint);
    bool FindEndPoints(TKV_ENDPOINT_TYPE filter, QString& ListEndpointJson);
    bool FindInitFirstDevice(TKV_ENDPOINT_TYPE filter, std::uint8_t DeviceAddress, std::uint8_t CardMask,
                             QByteArray& EndPointAddress);
    bool InitDevice(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                    std::uint8_t DevAddress, bool ClearProf, std::uint8_t CardMask);
    bool GetInfoEx(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress, std::uint8_t DevAddress,
                   PKV_DEVICE_INFO_EXT DeviceInfo);
    bool GetInfoEx(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress, std::uint8_t DevAddress,
                   QString& DeviceInfoJson);
    bool GetStatus(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress, std::uint8_t DevAddress,
                   TKV_STATUS_TYPE& StatusType, std::uint8_t& PinStates, TKV_CARD_INFO& CardInfo,
                   TKV_CARD_MEMORY& Memory);
    bool GetStatus(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress, std::uint8_t DevAddress,
                   QString& CardDataJson);
    bool SetCardsMask(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                      std::uint8_t DevAddress, std::uint8_t CardMask);
    bool ClearProfiles(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                       std::uint8_t DevAddress);
    bool WriteProfile(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                      std::uint8_t DevAddress, std::uint8_t profileNum, std::uint8_t BlockNum,
                      PKV_CARD_AUTH_PARAMS pCardAuthParams);
    bool MF_ReadBlock(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                      std::uint8_t DevAddress, std::uint8_t BlockNum, std::uint8_t flags, void* pDataBuf,
                      int dataBufSize);
    bool MF_WriteBlock(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                       std::uint8_t DevAddress, std::uint8_t BlockNum, std::uint8_t flags,
                       const void* pDataBuf, int dataBufSize);
    bool MF_AuthorizeClassic(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                             std::uint8_t DevAddress, std::uint8_t BlockNum, std::uint8_t keyType,
                             const void* pKeyBuf);
    // Runs the update on a background thread and returns at once; progress and outcome
    // arrive through the callback and the last error.
    bool UpdateFirmware(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                        std::uint8_t DevAddress, const QString& fwFile, TKV_FIRMWARE_PROGRESS CallBack);

    // Cards (KvReaderApiCards.cpp, KvReaderApiEmission.cpp).
    bool StartCardFind(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                       std::uint8_t DevAddress);
    bool StopCardFind();
    bool CheckStartCardFind() const;
    bool Iso_Ras(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress, std::uint8_t DevAddress,
                 TcardData& CardData, bool NeedRats);
    bool Iso_CheckMfCardType(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress,
                             std::uint8_t DevAddress, TcardData& CardData);
    bool Emission(TKV_ENDPOINT_TYPE EndpointType, const QByteArray& EndPointAddress, std::uint8_t DevAddress,
                  const TcardData& CardData, const TEmissionData& EmissionData);

    bool GetVersion(QString& Version) const;
    // The last error, with its text; a code without text leaves `Error` as passed.
    std::uint32_t GetLasrErrorr(QString& Error) const;
    std::uint32_t GetLasrErrorrEn(QString& Error) const;
    static void GetLastSysError(QString& Error);
    static void ArrayToHexString(const void* Buf, int Len, QString& Out);
    static void HexStringToArray(const QString& key, std::uint8_t* Buf, std::uint8_t Len);
    QString CardUid2Code(const TKV_CARD_UID& cardUid) const;
    // The card report of a reading (number only with CodeFormat CfNum).
    QString CardDataText(TKV_STATUS_TYPE StatusType, std::uint8_t PinStates, const TKV_CARD_INFO& CardInfo,
                         const TKV_CARD_MEMORY& Memory) const;

    static QString EndpointType2Str(std::uint8_t type);
    static QString ReaderType2Str(std::uint8_t type);
    static QString StageType2Str(int stage);
    static QString StatusType2Str(std::uint8_t status);
    static QString StatusType2StrEn(std::uint8_t status);
    static QString CardType2Str(std::uint8_t type);
    static QString MfCardType2Str(int type);

signals:
    // Emitted after the callbacks, on the thread that raised the event.
    void cardFound(quint8 statusType, quint8 pinStates, TKV_CARD_INFO cardInfo, TKV_CARD_MEMORY memory);
    void cardFoundText(QString cardData);
    void errorRaised(quint32 errCode, QString errStr);

private:
    friend class TCardSearch;
    // Lets tests set the last error to codes the library does not produce on demand.
    friend struct TKvReaderBaseTestAccess;

    void InitLibrary();
    void ReleaseLibrary();
    // Stops the search and firmware threads: the library may be released after it.
    void QuiesceForUnload();
    bool WorkstationServiceRunning();
    void RaiseError(std::uint32_t code);
    // Runs on the search thread.
    void DoCardFind(TKV_STATUS_TYPE StatusType, std::uint8_t PinStates, const TKV_CARD_INFO& CardInfo,
                    const TKV_CARD_MEMORY& Memory);
    void DoSearchError(std::uint32_t code);
    bool Store(std::uint32_t result);
    void JoinFirmwareThread();

    std::atomic<std::uint32_t> FlastError{0};
    QString FLastKey;
    TKV_STATUS_TYPE FLastStatus = 255;
    bool FIgnoreNoCardEv = true;
    TStrOutFormat FStrOutFormat = StrJson;
    bool FReverseCodeUid = false;
    std::uint8_t FLengthCode = 7;
    TCodeFormat FCodeFormat = CfFull;
    std::unique_ptr<TCardSearch> FCardSearch;
    // Guards the callbacks, which the search thread reads.
    mutable std::mutex handlersMutex_;
    TCardFind FOnCardFind;
    TCardFindJsonXml FOnCardFindJsonXml;
    TOnErrorProc FOnError;
    std::shared_ptr<TServiceControl> service_;
    std::thread firmwareThread_;
    bool created_ = false;
};
