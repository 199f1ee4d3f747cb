// The face terminal's HTTP commands as data: number, method, path and what the reply carries,
// so the driver has one generic send path instead of one function per command.
#pragma once

#include <span>

enum class TFaceHttpMethod { Get, Post, Put };

// Commands of the terminal's HTTP interface; the numbers index the request table.
enum TFaceCommandNo : int {
    FcDeviceInformation = 0,
    FcRestartDevice,
    FcDeviceReset,
    FcPersonDelete,
    FcDeviceConfig,
    FcSetTime,
    FcSetTimeZone,
    FcScreenSaverTime,
    FcSetNetInfo,
    FcPersonCreate,
    FcPersonFind,
    FcGetDeviceKey,
    FcSetConfig,
    FcSetMaskConfig,
    FcSetTemperatureConfig,
    FcDeviceUpgrade,
    FcSetPassWord,
    FcChangeLogo,
    FcSetHardWareInterface,
    FcSystemModeIcon,
    FcSetIdentifyCallBack,
    FcSetImgRegCallBack,
    FcSetDeviceHeartBeat,
    FcEventCallBack,
    FcSetCardRegCallBack,
    FcDeviceCallback,
    FcSetFTP,
    FcFace,
    FcFaceDeletePerson,
    FcNewFindRecords,
    FcNewDeleteRecordsByUnixTime,
    FcPhotoComparison,
    FcSetScreenImg,
    FcOpenDoorControl,
    FcSetAttendanceStatus,
    FcSetQRCodeCallback,
    FcFaceTakeImg,
    FcRemotePrompt,
    FcStartReadCardNo,
    FcStopReadCardNo,
    FcSendData,
    FcCommandCount
};

// What a successful reply must carry as its "data" member for the command's caller.
enum class TFaceReplyData {
    Optional, // anything or nothing
    Required, // present, of any JSON type
    String,   // a JSON string
};

struct TFaceCommand {
    const char* Path;
    TFaceHttpMethod Method;
    int ConnectMs; // own connect time-out for this command, 0 = the driver's
    int ReadMs;    // own read time-out for this command, 0 = the driver's
    TFaceReplyData Data = TFaceReplyData::Optional;
    // A reply saying the object "does not exist" is what a deletion or search wanted to learn.
    bool MissingIsSuccess = false;
};

std::span<const TFaceCommand> FaceCommands();

// Nullptr for a number outside the table.
const TFaceCommand* FindFaceCommand(int number);
