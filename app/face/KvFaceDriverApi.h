// The objects the face terminal's JSON replies carry, each declared with its member table.
#pragma once

#include "JsonFieldTable.h"

#include <QString>

#include <span>
#include <vector>

// Data objects of the face terminal's JSON interface: replies read into them, configuration and person
// records written from them. Member names follow the terminal's JSON members.

class TAnsw_root : public TJsonDTO<TAnsw_root> {
public:
    QString Code;
    QString Msg;
    qint32 Result = 0;
    bool Success = false;

    static const std::span<const TJsonField<TAnsw_root>> Fields;
};

class TAnsw_DeviceInfo : public TJsonDTO<TAnsw_DeviceInfo> {
public:
    qint32 CpuTemperature = 0;
    QString CpuUsageRate;
    QString DeviceKey;
    qint32 FaceCount = 0;
    QString FreeDiskSpace;
    QString Ip;
    QString LanguageType;
    QString MemoryUsageRate;
    qint32 PersonCount = 0;
    QString SDKVersion;
    qint64 Time = 0;
    QString TimeZone;
    QString Version;
    QString isDisable;
    QString deviceName;

    static const std::span<const TJsonField<TAnsw_DeviceInfo>> Fields;
};

class TAnsw_Person : public TJsonDTO<TAnsw_Person> {
public:
    qint32 FaceAndCardPermission = 1;
    qint32 FacePermission = 2;
    QString IDNumber;
    qint32 IDPermission = 1;
    QString Id;
    qint32 IdCardPermission = 2;
    QString IdcardNum;
    QString Name;
    QString Phone;
    QString Tag;

    static const std::span<const TJsonField<TAnsw_Person>> Fields;
};

class TAnsw_DeviceConfig : public TJsonDTO<TAnsw_DeviceConfig> {
public:
    QString ApplicationName = QStringLiteral("Kelvanto");
    QString ComModContent = QStringLiteral("{id}");
    qint32 ComModType = 100;
    QString CompanyName = QStringLiteral("KL-40 Face");
    qint32 DelayTimeForCloseDoor = 3000;
    QString DisplayModContent = QStringLiteral(" ");
    QString DisplayModStrangerContent = QStringLiteral("Неизвестный");
    qint32 DisplayModStrangerType = 100;
    qint32 DisplayModType = 1;
    qint32 IdentifyDistance = 2;
    qint32 IdentifyScores = 80;
    QString Intro = QStringLiteral(" ");
    qint32 IsOpenRelay = 1;
    qint32 isRecognitionOpen = 2;
    qint32 MultiplayerDetection = 2;
    qint32 RecCardFaceValue = 50;
    qint32 RecDoubleValue = 50;
    qint32 RecFaceCardValue = 30;
    QString RecFailWiegandContent;
    qint32 RecFailWiegandType = 1;
    qint32 RecModeCardEnable = 2;
    qint32 RecModeCardFaceEnable = 1;
    qint32 RecModeCardFaceHardware = 1;
    qint32 RecModeCardFaceIntf = 1;
    qint32 RecModeCardHardware = 1;
    qint32 RecModeCardIntf = 1;
    qint32 RecModeCardPhoto = 1;
    qint32 RecModeDOBEnable = 1;
    qint32 RecModeFaceEnable = 2;
    qint32 recModePasswordEnable = 1;
    qint32 recModeQREnable = 1;
    qint32 recModeQRCodeComparison = 2;
    qint32 recModePwdCardEnable = 2;
    qint32 RecModeIdcardFaceEnable = 1;
    qint32 RecModeIdcardFaceHardware = 1;
    qint32 RecModeIdcardFaceIntf = 2;
    QString RecNoPerComModeContent = QStringLiteral(" ");
    qint32 RecNoPerComModeType = 2;
    QString RecNoPerDisplayText1Content = QStringLiteral(" ");
    qint32 RecNoPerDisplayText1Type = 100;
    QString RecNoPerDisplayText2Content = QStringLiteral(" ");
    qint32 RecNoPerDisplayText2Type = 100;
    qint32 RecNoPerRelayType = 2;
    QString RecNoPerTtsModeContent = QStringLiteral(" ");
    qint32 RecNoPerTtsModeType = 2;
    QString RecNoPerWiegandContent;
    qint32 RecNoPerWiegandType = 1;
    qint32 RecRank = 1;
    qint32 RecStrangerTimesThreshold = 2;
    qint32 RecStrangerType = 2;
    QString RecSucDisplayText2Content = QStringLiteral(" ");
    qint32 RecSucDisplayText2Type = 100;
    QString RecSucWiegandContent = QStringLiteral("{id}");
    qint32 RecSucWiegandType = 2;
    qint32 RecSucWiegandContentRadix = 16;
    qint32 RegInterval = 2000;
    qint32 RelaySwitch = 2;
    qint32 RepeatRegEnable = 1;
    qint32 SaveIdentifyTime = 0;
    QString ScrDisplayText1Content = QStringLiteral(" ");
    qint32 ScrDisplayText1Type = 1;
    QString ScrDisplayText2Content = QStringLiteral(" ");
    qint32 ScrDisplayText2Type = 1;
    QString serialOutContent = QStringLiteral(" ");
    qint32 SerialOutMode = 2;
    qint32 ShowDeviceKey = 2;
    qint32 ShowIp = 2;
    qint32 ShowPeopleNum = 2;
    qint32 ShowSettingMenu = 2;
    QString Slogan = QStringLiteral(" ");
    QString TtsModContent;
    QString TtsModStrangerContent;
    qint32 TtsModStrangerType = 2;
    qint32 TtsModType = 2;
    qint32 UniquenessRegImage = 2;
    qint32 isSimilarEnable = 2;
    QString Wg;
    qint32 ResSucSaveSpotImage = 2;
    qint32 WgInputContentType = 1;
    qint32 WgInputType = 1;
    qint32 Whitelist = 1;
    qint32 touchTone = 1;
    qint32 isIDCardPositive = 1;
    qint32 voiceType = 1;

    static const std::span<const TJsonField<TAnsw_DeviceConfig>> Fields;
};

class TAnsw_TempConfig : public TJsonDTO<TAnsw_TempConfig> {
public:
    QString ErrorTemperature = QStringLiteral("37.5");
    QString HighTempMapSourceMax = QStringLiteral("50.0");
    QString HighTempMapSourceMin = QStringLiteral("39.1");
    QString HighTempMapTargetMax = QStringLiteral("39.0");
    QString HighTempMapTargetMin = QStringLiteral("37.0");
    qint32 isRecognitionOpen = 2;
    qint32 IsSucVoiceOpen = 2;
    qint32 IsTemperatureOpen = 2;
    qint32 IsVoiceOpen = 2;
    QString LowTempMapSourceMax = QStringLiteral("36.0");
    QString LowTempMapSourceMin = QStringLiteral("30.0");
    QString LowTempMapTargetMax = QStringLiteral("36.5");
    QString LowTempMapTargetMin = QStringLiteral("36.1");
    QString NormalDisplayContext = QStringLiteral("{temperature}");
    QString AbnormalDisplayContext = QStringLiteral("{temperature}");
    qint32 OverlapeEnable = 1;
    qint32 OverlapValue = 0;
    qint32 ReadTemperatureType = 2;
    qint32 RelaySwitchOnTempFail = 2;
    qint32 SerialSwitchOnTempFail = 2;
    QString SucVoiceContext;
    qint32 TempMapSwitch = 1;
    qint32 TempUnit = 1;
    qint32 TemperatureCompensation = 1;
    QString TemperatureMeasureMax = QStringLiteral("50.0");
    QString TemperatureMeasureMin = QStringLiteral("30.0");
    qint32 TemperatureMeasurePlace = 1;
    QString VoiceContext;
    qint32 WgSwitchOnTempFail = 2;

    static const std::span<const TJsonField<TAnsw_TempConfig>> Fields;
};

class TAttendance {
public:
    qint32 AttendanceId = 0;
    QString AttendanceStatus;

    static const std::span<const TJsonField<TAttendance>> Fields;
};

class TRecords {
public:
    qint32 AliveType = 0;
    TAttendance Attendance;
    QString Id;
    QString IdcardNum;
    qint32 IdentifyType = 0;
    qint32 IsImgDeleted = 0;
    bool IsPass = false;
    QString MaskState;
    qint32 Model = 0;
    QString Name;
    qint32 PassTimeType = 0;
    QString Path;
    qint32 PermissionTimeType = 0;
    QString PersonId;
    QString QrCode;
    qint32 RecModeType = 0;
    qint32 RecType = 0;
    qint32 State = 0;
    QString TemperatureState;
    qint64 Time = 0;
    qint32 Type = 0;

    static const std::span<const TJsonField<TRecords>> Fields;
};

class TPageInfo {
public:
    qint32 Index = 0;
    qint32 Length = 0;
    qint32 Size = 0;
    qint32 Total = 0;

    static const std::span<const TJsonField<TPageInfo>> Fields;
};

class TAnsw_FindRecords : public TJsonDTO<TAnsw_FindRecords> {
public:
    TPageInfo PageInfo;
    std::vector<TRecords> Records;

    static const std::span<const TJsonField<TAnsw_FindRecords>> Fields;
};

class TAnsw_FindPersonPersons : public TJsonDTO<TAnsw_FindPersonPersons> {
public:
    qint64 CreateTime = 0;
    qint32 FaceAndCardPermission = 0;
    qint32 FacePermission = 0;
    QString IDNumber;
    qint32 IDPermission = 0;
    QString Id;
    qint32 IdCardPermission = 0;
    QString IdcardNum;
    QString Name;
    QString Phone;
    QString Tag;

    static const std::span<const TJsonField<TAnsw_FindPersonPersons>> Fields;
};

class TAnsw_FindPerson_ : public TJsonDTO<TAnsw_FindPerson_> {
public:
    std::vector<TAnsw_FindPersonPersons> Items;

    // The terminal answers a person search with a bare array of persons.
    bool FromJsonText(const QString& text);

    static const std::span<const TJsonField<TAnsw_FindPerson_>> Fields;
};
