// The terminal's time-zone text made from the workstation's UTC offset.
#pragma once

#include <QString>

// "GMT", "GMT+3", "GMT-5": whole hours of the offset from UTC, truncated towards zero.
QString FaceTimeZoneText(int utcOffsetMinutes);

// Offset of the system's standard time from UTC, daylight saving left out.
int SystemStandardUtcOffsetMinutes();
