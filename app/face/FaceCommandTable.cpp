#include "FaceCommandTable.h"

namespace {

using enum TFaceHttpMethod;
using enum TFaceReplyData;

constexpr bool MissingIsSuccess = true;

// Changing the network settings or driving the built-in reader must not hang the caller for the whole
// default time-out when the terminal is unreachable; reading a card waits for the holder.
constexpr int NetInfoConnectMs = 500;
constexpr int ReaderConnectMs = 1000;
constexpr int ReadCardReadMs = 4000;

const TFaceCommand Commands[] = {
    {"/device/information", Get, 0, 0, Required},
    {"/restartDevice", Post, 0, 0},
    {"/device/reset", Post, 0, 0},
    {"/person/delete", Post, 0, 0, Optional, MissingIsSuccess},
    {"/device/config", Get, 0, 0, Required},
    {"/setTime", Post, 0, 0},
    {"/device/setTimeZone", Post, 0, 0},
    {"/device/screenSaverTime", Put, 0, 0},
    {"/setNetInfo", Post, NetInfoConnectMs, 0},
    {"/person/create", Post, 0, 0},
    {"/person/find", Get, 0, 0, Optional, MissingIsSuccess},
    {"/getDeviceKey", Get, 0, 0, String},
    {"/setConfig", Post, 0, 0},
    {"/setMaskConfig", Post, 0, 0},
    {"/setTemperatureConfig", Post, 0, 0},
    {"/device/upgrade", Put, 0, 0},
    {"/setPassWord", Post, 0, 0},
    {"/changeLogo", Post, 0, 0},
    {"/device/setHardWareInterface", Post, 0, 0},
    {"/device/systemModeIcon", Put, 0, 0},
    {"/setIdentifyCallBack", Post, 0, 0},
    {"/setImgRegCallBack", Post, 0, 0},
    {"/setDeviceHeartBeat", Post, 0, 0},
    {"/eventCallBack", Post, 0, 0},
    {"/setCardRegCallBack", Post, 0, 0},
    {"/device/callback", Get, 0, 0},
    {"/setFTP", Post, 0, 0},
    {"/face", Post, 0, 0},
    {"/face/deletePerson", Post, 0, 0, Optional, MissingIsSuccess},
    {"/newFindRecords", Get, 0, 0, Optional, MissingIsSuccess},
    {"/newDeleteRecordsByUnixTime", Post, 0, 0, Optional, MissingIsSuccess},
    {"/photoComparison", Post, 0, 0, Required},
    {"/device/setScreenImg", Post, 0, 0},
    {"/device/openDoorControl", Post, 0, 0},
    {"/device/setAttendanceStatus", Post, 0, 0},
    {"/device/setQRCodeCallback", Post, 0, 0},
    {"/face/takeImg", Post, 0, 0},
    {"/device/remotePrompt", Post, 0, 0},
    {"/device/startReadCardNo", Post, ReaderConnectMs, ReadCardReadMs},
    {"/device/stopReadCardNo", Post, ReaderConnectMs, 0},
    {"/device/sendData", Post, ReaderConnectMs, 0, String},
};

static_assert(std::size(Commands) == FcCommandCount);

} // namespace

std::span<const TFaceCommand> FaceCommands() {
    return Commands;
}

const TFaceCommand* FindFaceCommand(int number) {
    if (number < 0 || number >= FcCommandCount)
        return nullptr;
    return &Commands[number];
}
