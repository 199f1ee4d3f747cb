// Face terminals found through the lookup service: their addresses and, per address, the driver
// or controller that owns it, for the window's terminal list.
#pragma once

#include "LNetworkTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

struct TDriverInfo {
    QString ip;
    QString faceCount;
    QString personCount;
    QString version;
    QString deviceKey;
    QString info;
    QString contrname;
    QString contrid;
};

inline constexpr char ReaderDriverType[] =
    "Orventa.Kelvanto.Driver.Acs.ReaderDriver, Kelvanto.Driver.Acs, Version=1.0.0.0, Culture=neutral, "
    "PublicKeyToken=null";
inline constexpr char FaceRecognitionDriverType[] =
    "Kelvanto.Driver.Face.FaceRecognitionDriver, Kelvanto.Driver.Face, Version=1.0.0.0, Culture=neutral, "
    "PublicKeyToken=null";

// Terminal addresses configured in the server's reader and face-recognition drivers, each address once
// (the first driver naming it decides its owner), appended to ListIp; DriverInfoList gets one entry per
// line of ListIp with ip and the owning controller's or driver's display name.
void CollectFaceTerminals(const std::vector<LDriverFullInfo>& drivers, QStringList& ListIp,
                          QList<TDriverInfo>& DriverInfoList);
