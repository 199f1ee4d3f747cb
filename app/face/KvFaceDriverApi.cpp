#include "KvFaceDriverApi.h"

namespace {

const TJsonField<TAnsw_root> rootFields[] = {
    {"code", &TAnsw_root::Code},
    {"msg", &TAnsw_root::Msg},
    {"result", &TAnsw_root::Result},
    {"success", &TAnsw_root::Success},
};

const TJsonField<TAnsw_DeviceInfo> DeviceInfoFields[] = {
    {"cpuTemperature", &TAnsw_DeviceInfo::CpuTemperature},
    {"cpuUsageRate", &TAnsw_DeviceInfo::CpuUsageRate},
    {"deviceKey", &TAnsw_DeviceInfo::DeviceKey},
    {"faceCount", &TAnsw_DeviceInfo::FaceCount},
    {"freeDiskSpace", &TAnsw_DeviceInfo::FreeDiskSpace},
    {"ip", &TAnsw_DeviceInfo::Ip},
    {"languageType", &TAnsw_DeviceInfo::LanguageType},
    {"memoryUsageRate", &TAnsw_DeviceInfo::MemoryUsageRate},
    {"personCount", &TAnsw_DeviceInfo::PersonCount},
    {"sDKVersion", &TAnsw_DeviceInfo::SDKVersion},
    {"time", &TAnsw_DeviceInfo::Time},
    {"timeZone", &TAnsw_DeviceInfo::TimeZone},
    {"version", &TAnsw_DeviceInfo::Version},
    {"isDisable", &TAnsw_DeviceInfo::isDisable},
    {"deviceName", &TAnsw_DeviceInfo::deviceName},
};

const TJsonField<TAnsw_Person> PersonFields[] = {
    {"faceAndCardPermission", &TAnsw_Person::FaceAndCardPermission},
    {"facePermission", &TAnsw_Person::FacePermission},
    {"iDNumber", &TAnsw_Person::IDNumber},
    {"iDPermission", &TAnsw_Person::IDPermission},
    {"id", &TAnsw_Person::Id},
    {"idCardPermission", &TAnsw_Person::IdCardPermission},
    {"idcardNum", &TAnsw_Person::IdcardNum},
    {"name", &TAnsw_Person::Name},
    {"phone", &TAnsw_Person::Phone},
    {"tag", &TAnsw_Person::Tag},
};

const TJsonField<TAnsw_DeviceConfig> DeviceConfigFields[] = {
    {"applicationName", &TAnsw_DeviceConfig::ApplicationName},
    {"comModContent", &TAnsw_DeviceConfig::ComModContent},
    {"comModType", &TAnsw_DeviceConfig::ComModType},
    {"companyName", &TAnsw_DeviceConfig::CompanyName},
    {"delayTimeForCloseDoor", &TAnsw_DeviceConfig::DelayTimeForCloseDoor},
    {"displayModContent", &TAnsw_DeviceConfig::DisplayModContent},
    {"displayModStrangerContent", &TAnsw_DeviceConfig::DisplayModStrangerContent},
    {"displayModStrangerType", &TAnsw_DeviceConfig::DisplayModStrangerType},
    {"displayModType", &TAnsw_DeviceConfig::DisplayModType},
    {"identifyDistance", &TAnsw_DeviceConfig::IdentifyDistance},
    {"identifyScores", &TAnsw_DeviceConfig::IdentifyScores},
    {"intro", &TAnsw_DeviceConfig::Intro},
    {"isOpenRelay", &TAnsw_DeviceConfig::IsOpenRelay},
    {"isRecognitionOpen", &TAnsw_DeviceConfig::isRecognitionOpen},
    {"multiplayerDetection", &TAnsw_DeviceConfig::MultiplayerDetection},
    {"recCardFaceValue", &TAnsw_DeviceConfig::RecCardFaceValue},
    {"recDoubleValue", &TAnsw_DeviceConfig::RecDoubleValue},
    {"recFaceCardValue", &TAnsw_DeviceConfig::RecFaceCardValue},
    {"recFailWiegandContent", &TAnsw_DeviceConfig::RecFailWiegandContent},
    {"recFailWiegandType", &TAnsw_DeviceConfig::RecFailWiegandType},
    {"recModeCardEnable", &TAnsw_DeviceConfig::RecModeCardEnable},
    {"recModeCardFaceEnable", &TAnsw_DeviceConfig::RecModeCardFaceEnable},
    {"recModeCardFaceHardware", &TAnsw_DeviceConfig::RecModeCardFaceHardware},
    {"recModeCardFaceIntf", &TAnsw_DeviceConfig::RecModeCardFaceIntf},
    {"recModeCardHardware", &TAnsw_DeviceConfig::RecModeCardHardware},
    {"recModeCardIntf", &TAnsw_DeviceConfig::RecModeCardIntf},
    {"recModeCardPhoto", &TAnsw_DeviceConfig::RecModeCardPhoto},
    {"recModeDOBEnable", &TAnsw_DeviceConfig::RecModeDOBEnable},
    {"recModeFaceEnable", &TAnsw_DeviceConfig::RecModeFaceEnable},
    {"recModePasswordEnable", &TAnsw_DeviceConfig::recModePasswordEnable},
    {"recModeQREnable", &TAnsw_DeviceConfig::recModeQREnable},
    {"recModeQRCodeComparison", &TAnsw_DeviceConfig::recModeQRCodeComparison},
    {"recModePwdCardEnable", &TAnsw_DeviceConfig::recModePwdCardEnable},
    {"recModeIdcardFaceEnable", &TAnsw_DeviceConfig::RecModeIdcardFaceEnable},
    {"recModeIdcardFaceHardware", &TAnsw_DeviceConfig::RecModeIdcardFaceHardware},
    {"recModeIdcardFaceIntf", &TAnsw_DeviceConfig::RecModeIdcardFaceIntf},
    {"recNoPerComModeContent", &TAnsw_DeviceConfig::RecNoPerComModeContent},
    {"recNoPerComModeType", &TAnsw_DeviceConfig::RecNoPerComModeType},
    {"recNoPerDisplayText1Content", &TAnsw_DeviceConfig::RecNoPerDisplayText1Content},
    {"recNoPerDisplayText1Type", &TAnsw_DeviceConfig::RecNoPerDisplayText1Type},
    {"recNoPerDisplayText2Content", &TAnsw_DeviceConfig::RecNoPerDisplayText2Content},
    {"recNoPerDisplayText2Type", &TAnsw_DeviceConfig::RecNoPerDisplayText2Type},
    {"recNoPerRelayType", &TAnsw_DeviceConfig::RecNoPerRelayType},
    {"recNoPerTtsModeContent", &TAnsw_DeviceConfig::RecNoPerTtsModeContent},
    {"recNoPerTtsModeType", &TAnsw_DeviceConfig::RecNoPerTtsModeType},
    {"recNoPerWiegandContent", &TAnsw_DeviceConfig::RecNoPerWiegandContent},
    {"recNoPerWiegandType", &TAnsw_DeviceConfig::RecNoPerWiegandType},
    {"recRank", &TAnsw_DeviceConfig::RecRank},
    {"recStrangerTimesThreshold", &TAnsw_DeviceConfig::RecStrangerTimesThreshold},
    {"recStrangerType", &TAnsw_DeviceConfig::RecStrangerType},
    {"recSucDisplayText2Content", &TAnsw_DeviceConfig::RecSucDisplayText2Content},
    {"recSucDisplayText2Type", &TAnsw_DeviceConfig::RecSucDisplayText2Type},
    {"recSucWiegandContent", &TAnsw_DeviceConfig::RecSucWiegandContent},
    {"recSucWiegandType", &TAnsw_DeviceConfig::RecSucWiegandType},
    {"recSucWiegandContentRadix", &TAnsw_DeviceConfig::RecSucWiegandContentRadix},
    {"regInterval", &TAnsw_DeviceConfig::RegInterval},
    {"relaySwitch", &TAnsw_DeviceConfig::RelaySwitch},
    {"repeatRegEnable", &TAnsw_DeviceConfig::RepeatRegEnable},
    {"saveIdentifyTime", &TAnsw_DeviceConfig::SaveIdentifyTime},
    {"scrDisplayText1Content", &TAnsw_DeviceConfig::ScrDisplayText1Content},
    {"scrDisplayText1Type", &TAnsw_DeviceConfig::ScrDisplayText1Type},
    {"scrDisplayText2Content", &TAnsw_DeviceConfig::ScrDisplayText2Content},
    {"scrDisplayText2Type", &TAnsw_DeviceConfig::ScrDisplayText2Type},
    {"serialOutContent", &TAnsw_DeviceConfig::serialOutContent},
    {"serialOutMode", &TAnsw_DeviceConfig::SerialOutMode},
    {"showDeviceKey", &TAnsw_DeviceConfig::ShowDeviceKey},
    {"showIp", &TAnsw_DeviceConfig::ShowIp},
    {"showPeopleNum", &TAnsw_DeviceConfig::ShowPeopleNum},
    {"showSettingMenu", &TAnsw_DeviceConfig::ShowSettingMenu},
    {"slogan", &TAnsw_DeviceConfig::Slogan},
    {"ttsModContent", &TAnsw_DeviceConfig::TtsModContent},
    {"ttsModStrangerContent", &TAnsw_DeviceConfig::TtsModStrangerContent},
    {"ttsModStrangerType", &TAnsw_DeviceConfig::TtsModStrangerType},
    {"ttsModType", &TAnsw_DeviceConfig::TtsModType},
    {"uniquenessRegImage", &TAnsw_DeviceConfig::UniquenessRegImage},
    {"isSimilarEnable", &TAnsw_DeviceConfig::isSimilarEnable},
    {"wg", &TAnsw_DeviceConfig::Wg},
    {"resSucSaveSpotImage", &TAnsw_DeviceConfig::ResSucSaveSpotImage},
    {"wgInputContentType", &TAnsw_DeviceConfig::WgInputContentType},
    {"wgInputType", &TAnsw_DeviceConfig::WgInputType},
    {"whitelist", &TAnsw_DeviceConfig::Whitelist},
    {"touchTone", &TAnsw_DeviceConfig::touchTone},
    {"isIDCardPositive", &TAnsw_DeviceConfig::isIDCardPositive},
    {"voiceType", &TAnsw_DeviceConfig::voiceType},
};

const TJsonField<TAnsw_TempConfig> TempConfigFields[] = {
    {"errorTemperature", &TAnsw_TempConfig::ErrorTemperature},
    {"highTempMapSourceMax", &TAnsw_TempConfig::HighTempMapSourceMax},
    {"highTempMapSourceMin", &TAnsw_TempConfig::HighTempMapSourceMin},
    {"highTempMapTargetMax", &TAnsw_TempConfig::HighTempMapTargetMax},
    {"highTempMapTargetMin", &TAnsw_TempConfig::HighTempMapTargetMin},
    {"isRecognitionOpen", &TAnsw_TempConfig::isRecognitionOpen},
    {"isSucVoiceOpen", &TAnsw_TempConfig::IsSucVoiceOpen},
    {"isTemperatureOpen", &TAnsw_TempConfig::IsTemperatureOpen},
    {"isVoiceOpen", &TAnsw_TempConfig::IsVoiceOpen},
    {"lowTempMapSourceMax", &TAnsw_TempConfig::LowTempMapSourceMax},
    {"lowTempMapSourceMin", &TAnsw_TempConfig::LowTempMapSourceMin},
    {"lowTempMapTargetMax", &TAnsw_TempConfig::LowTempMapTargetMax},
    {"lowTempMapTargetMin", &TAnsw_TempConfig::LowTempMapTargetMin},
    {"normalDisplayContext", &TAnsw_TempConfig::NormalDisplayContext},
    {"abnormalDisplayContext", &TAnsw_TempConfig::AbnormalDisplayContext},
    {"overlapeEnable", &TAnsw_TempConfig::OverlapeEnable},
    {"overlapValue", &TAnsw_TempConfig::OverlapValue},
    {"readTemperatureType", &TAnsw_TempConfig::ReadTemperatureType},
    {"relaySwitchOnTempFail", &TAnsw_TempConfig::RelaySwitchOnTempFail},
    {"serialSwitchOnTempFail", &TAnsw_TempConfig::SerialSwitchOnTempFail},
    {"sucVoiceContext", &TAnsw_TempConfig::SucVoiceContext},
    {"tempMapSwitch", &TAnsw_TempConfig::TempMapSwitch},
    {"tempUnit", &TAnsw_TempConfig::TempUnit},
    {"temperatureCompensation", &TAnsw_TempConfig::TemperatureCompensation},
    {"temperatureMeasureMax", &TAnsw_TempConfig::TemperatureMeasureMax},
    {"temperatureMeasureMin", &TAnsw_TempConfig::TemperatureMeasureMin},
    {"temperatureMeasurePlace", &TAnsw_TempConfig::TemperatureMeasurePlace},
    {"voiceContext", &TAnsw_TempConfig::VoiceContext},
    {"wgSwitchOnTempFail", &TAnsw_TempConfig::WgSwitchOnTempFail},
};

const TJsonField<TAttendance> TAttendanceFields[] = {
    {"attendanceId", &TAttendance::AttendanceId},
    {"attendanceStatus", &TAttendance::AttendanceStatus},
};

const TJsonField<TRecords> TRecordsFields[] = {
    {"aliveType", &TRecords::AliveType},
    {"attendance", JsonNestedObject<TRecords, TAttendance, &TRecords::Attendance>()},
    {"id", &TRecords::Id},
    {"idcardNum", &TRecords::IdcardNum},
    {"identifyType", &TRecords::IdentifyType},
    {"isImgDeleted", &TRecords::IsImgDeleted},
    {"isPass", &TRecords::IsPass},
    {"maskState", &TRecords::MaskState},
    {"model", &TRecords::Model},
    {"name", &TRecords::Name},
    {"passTimeType", &TRecords::PassTimeType},
    {"path", &TRecords::Path},
    {"permissionTimeType", &TRecords::PermissionTimeType},
    {"personId", &TRecords::PersonId},
    {"qrCode", &TRecords::QrCode},
    {"recModeType", &TRecords::RecModeType},
    {"recType", &TRecords::RecType},
    {"state", &TRecords::State},
    {"temperatureState", &TRecords::TemperatureState},
    {"time", &TRecords::Time},
    {"type", &TRecords::Type},
};

const TJsonField<TPageInfo> TPageInfoFields[] = {
    {"index", &TPageInfo::Index},
    {"length", &TPageInfo::Length},
    {"size", &TPageInfo::Size},
    {"total", &TPageInfo::Total},
};

const TJsonField<TAnsw_FindRecords> FindRecordsFields[] = {
    {"pageInfo", JsonNestedObject<TAnsw_FindRecords, TPageInfo, &TAnsw_FindRecords::PageInfo>()},
    {"records", JsonNestedList<TAnsw_FindRecords, TRecords, &TAnsw_FindRecords::Records>()},
};

const TJsonField<TAnsw_FindPersonPersons> FindPersonPersonsFields[] = {
    {"createTime", &TAnsw_FindPersonPersons::CreateTime},
    {"faceAndCardPermission", &TAnsw_FindPersonPersons::FaceAndCardPermission},
    {"facePermission", &TAnsw_FindPersonPersons::FacePermission},
    {"iDNumber", &TAnsw_FindPersonPersons::IDNumber},
    {"iDPermission", &TAnsw_FindPersonPersons::IDPermission},
    {"id", &TAnsw_FindPersonPersons::Id},
    {"idCardPermission", &TAnsw_FindPersonPersons::IdCardPermission},
    {"idcardNum", &TAnsw_FindPersonPersons::IdcardNum},
    {"name", &TAnsw_FindPersonPersons::Name},
    {"phone", &TAnsw_FindPersonPersons::Phone},
    {"tag", &TAnsw_FindPersonPersons::Tag},
};

const TJsonField<TAnsw_FindPerson_> FindPersonFields[] = {
    {"Items", JsonNestedList<TAnsw_FindPerson_, TAnsw_FindPersonPersons, &TAnsw_FindPerson_::Items>()},
};
} // namespace

const std::span<const TJsonField<TAnsw_root>> TAnsw_root::Fields{rootFields};
const std::span<const TJsonField<TAnsw_DeviceInfo>> TAnsw_DeviceInfo::Fields{DeviceInfoFields};
const std::span<const TJsonField<TAnsw_Person>> TAnsw_Person::Fields{PersonFields};
const std::span<const TJsonField<TAnsw_DeviceConfig>> TAnsw_DeviceConfig::Fields{DeviceConfigFields};
const std::span<const TJsonField<TAnsw_TempConfig>> TAnsw_TempConfig::Fields{TempConfigFields};
const std::span<const TJsonField<TAttendance>> TAttendance::Fields{TAttendanceFields};
const std::span<const TJsonField<TRecords>> TRecords::Fields{TRecordsFields};
const std::span<const TJsonField<TPageInfo>> TPageInfo::Fields{TPageInfoFields};
const std::span<const TJsonField<TAnsw_FindRecords>> TAnsw_FindRecords::Fields{FindRecordsFields};
const std::span<const TJsonField<TAnsw_FindPersonPersons>> TAnsw_FindPersonPersons::Fields{
    FindPersonPersonsFields};
const std::span<const TJsonField<TAnsw_FindPerson_>> TAnsw_FindPerson_::Fields{FindPersonFields};

bool TAnsw_FindPerson_::FromJsonText(const QString& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (doc.isArray()) {
        ReadJsonList(Items, doc.array());
        return true;
    }
    return TJsonDTO<TAnsw_FindPerson_>::FromJsonText(text);
}
