#include "FaceTimeZone.h"

#include <QDateTime>
#include <QTimeZone>

QString FaceTimeZoneText(int utcOffsetMinutes) {
    const int hours = utcOffsetMinutes / 60;
    if (hours == 0)
        return QStringLiteral("GMT");
    if (hours < 0)
        return QStringLiteral("GMT") + QString::number(hours);
    return QStringLiteral("GMT+") + QString::number(hours);
}

int SystemStandardUtcOffsetMinutes() {
    return QTimeZone::systemTimeZone().standardTimeOffset(QDateTime::currentDateTimeUtc()) / 60;
}
