// The face terminal's driver: its login, commands, reader channel and last error, over HTTP.
#pragma once

#include "FaceCommandTable.h"
#include "FaceTerminalLookup.h"
#include "KvFaceDriverApi.h"
#include "SyncHttpClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

enum class TFdObj { FdFaceDriver = 0, FdBd = 1 };

using TFdLogProc = std::function<void(TFdObj FdObj, const QString& Mes)>;

// Settings of the driver that an installation may change.
struct TFaceDriverSettings {
    // Password the terminal ships with; used until the installer enters another.
    QString DefaultPass = QStringLiteral("40617395");
    // Extra certificate authority (PEM file) for an installation server with its own authority.
    QString ServerCaFile;
};

// Client of the HTTP interface of the face-recognition terminal "KL-40 Face (X)". Every command is one
// independent exchange carrying the password; commands block the caller's thread, and one object serves
// one caller at a time.
// Asked before each request; true stops the operation, which then fails.
using TCancelProc = std::function<bool()>;

class TKvFaceDriver {
public:
    explicit TKvFaceDriver(int timeoutMs, TFaceDriverSettings settings = {});
    virtual ~TKvFaceDriver();
    TKvFaceDriver(const TKvFaceDriver&) = delete;
    TKvFaceDriver& operator=(const TKvFaceDriver&) = delete;

    // Terminal address without its port; writing an address without a port selects the terminal's 8090.
    QString DrviverIp() const;
    void SetDrviverIp(const QString& value);
    QString DrviverPass() const { return FPass; }
    void SetDrviverPass(const QString& value) { FPass = value; }
    TAnsw_DeviceConfig& Config() { return FConfig; }
    TAnsw_TempConfig& TempConfig() { return FTempConfig; }
    QString LastErrCode() const { return FLastErrCode; }
    // English reason of the last failure, more precise than the code's text (empty after a success).
    QString LastErrDetail() const { return FLastErrDetail; }
    QString LastPersonName() const { return FLastPersonName; }
    void SetLastPersonName(const QString& value) { FLastPersonName = value; }
    bool CheckPhoto() const { return FCheckPhoto; }
    void SetCheckPhoto(bool value) { FCheckPhoto = value; }
    const TFdLogProc& OnLog() const { return FOnLog; }
    void SetOnLog(TFdLogProc value) { FOnLog = std::move(value); }
    const TFaceDriverSettings& Settings() const { return FSettings; }
    void SetServerCaFile(const QString& file) { FSettings.ServerCaFile = file; }

    // Time-outs the next command runs with, and those the last exchange ran with.
    THttpTimeouts RequestTimeouts() const { return FTimeouts; }
    THttpTimeouts LastExchangeTimeouts() const { return FHttp.LastTimeouts(); }
    // Deadline and body cap of every exchange with the terminal or the installation server.
    THttpLimits& HttpLimits() { return FHttp.Limits(); }
    // Bounds every later exchange by one deadline `ms` from now (0: none), for a command made of
    // several exchanges; once it has passed, commands fail without a request.
    void StartCommandDeadline(int ms) { FHttp.StartCommandDeadline(ms); }
    // Also aborts a running exchange with the terminal within a tenth of a second.
    void SetCancelProc(TCancelProc v);

    void ConfigClear();
    void TempConfigClear();

    bool GetDeviceInfo(TDriverInfo& info);
    bool GetDeviceInfo(QString& text);
    bool GetDeviceInfoAsJson(QString& json);
    bool RestartDevice();
    bool DeviceReset(bool FullReset);
    bool SystemModeIcon(bool isShow);
    bool PersonDelete(const QString& Id);
    bool SetTime();
    bool DeviceSetTimeZone();
    bool DeviceScreenSaverTime(quint8 TimeInMin, bool showTime, bool BlackScreen);
    bool OpenDoorControl(quint8 type, const QString& text);
    bool SetNetInfo(bool isDHCPMod, const QString& ip, const QString& subnetMask, const QString& gateway);
    bool PersonCreate(TAnsw_Person& person);
    bool PersonFind(const QString& Id, TAnsw_FindPerson_& found);
    bool Face(const QString& PersonId, const QString& base64, bool isEasyWay);
    bool FaceFromBytes(const QString& PersonId, const QByteArray& image);
    bool FaceFromFile(const QString& PersonId, const QString& fileName, bool isEasyWay);
    bool FaceDeletePerson(const QString& PersonId);
    bool face_takeImg(const QString& PersonId);
    bool SetScreenImg(const QString& base64);
    bool SetScreenImgFromFile(const QString& fileName);
    bool ChangeLogo(const QString& base64);
    bool ChangeLogoFromFile(const QString& fileName);
    bool PhotoComparison(const QString& img1, const QString& img2, qint64& similarity);
    bool PhotoComparisonFromFile(const QString& file1, const QString& file2, qint64& similarity);
    bool GetDeviceKey(QString& key);
    bool GetDeviceConfig();
    bool GetDeviceConfig(QString& json);
    bool SetConfig();
    bool SetMaskConfig(bool MaskEn, bool SkipWithOutMask);
    bool SetTemperatureConfig();
    bool DeviceUpgrade(const QString& FW, const QString& Host, quint16 Port);
    bool SetPassWord(const QString& newPass);
    bool SetHardWareInterface(bool EnableTamper, quint8 Volume, quint8 Brightness);
    bool SetAttendanceStatus(bool Enable, const QString& Conf);
    bool SetIdentifyCallBack(const QString& Server, bool base64Enable, quint16 Port);
    bool SetImgRegCallBack(const QString& Server, bool base64Enable, quint16 Port);
    bool SetDeviceHeartBeat(const QString& Server, quint16 Port);
    bool SetQRCodeCallback(const QString& Server, quint16 Port);
    bool SetEventCallBack(const QString& Server, quint16 Port);
    bool SetCardRegCallBack(const QString& Server, quint16 Port);
    bool GetCallBack(QString& json);
    bool SetFTP(const QString& username, const QString& password);
    // An invalid date-time means no limit.
    bool FindRecords(const QString& PersonId, const QDateTime& endTime, const QDateTime& startTime,
                     TAnsw_FindRecords& records);
    bool DeleteRecordsByUnixTime(const QString& PersonId, qint64 endTime, qint64 startTime);
    // -1 on failure, else the terminal's total record count; the records are deleted from the terminal.
    int LogProcess(TAnsw_FindRecords& records);
    bool Device_remotePrompt(const QString& text1, const QString& text2);
    bool StartReadCardNo();
    bool StopReadCardNo();
    // Passes one reader frame through the terminal; on success data holds the reader's reply.
    bool SendData(QByteArray& data);

    static void GetErrStr(const QString& code, QString& text);

    // Terminal addresses known to the installation's server. False without server address or login,
    // ListIp then stays unset; false also on any failure of the service, keeping what was gathered.
    bool GetIpFromServerKv(const QString& ServIP, const QString& login, QList<TDriverInfo>& DriverInfoList,
                           std::optional<QStringList>& ListIp, const QString& pass);
    // Why the last server lookup failed, in English; empty after a successful one.
    QString LastLookupError() const { return FLastLookupError; }

    // One numbered command of the request table; params are "name=value" lines sent after "pass".
    bool DoCommand(int command, const QStringList* params, QString& data);

protected:
    // Told after every failed command, once LastErrCode and LastErrDetail hold its reason.
    virtual void CommandFailed() {}
    bool Cancelled() const { return FCancelProc && FCancelProc(); }

private:
    void DoLog(const QString& text);
    void SetFailure(const QString& code, const QString& detail);
    // Fails the operation: the reply came but cannot be used.
    bool BadReply(const QString& detail);
    static QString EnvelopeProblem(const QJsonObject& envelope);
    static QString ReplyDataProblem(const TFaceCommand& entry, const QJsonObject& envelope);
    bool Command(int command, const QStringList& params);
    bool RegisterCallBack(int command, const QString& key, const QString& Server, quint16 Port,
                          const QString& path, const QStringList& extra);

    TSyncHttpClient FHttp;
    TCancelProc FCancelProc;
    TFdLogProc FOnLog;
    TFaceDriverSettings FSettings;
    QString FIp;
    QString FPass;
    TAnsw_DeviceConfig FConfig;
    TAnsw_TempConfig FTempConfig;
    QString FLastErrCode;
    QString FLastErrDetail;
    QString FLastLookupError;
    QString FLastPersonName;
    bool FCheckPhoto = false;
    THttpTimeouts FTimeouts;
    int FRESTRequestTimeoutTemp = 0;
    int FRespTimeoutTemp = 0;
};
