// Which device a command talks to: a USB reader, a reader on an RS-485 line, or a face
// terminal (and the reader inside it).
#pragma once

#include "KvCliArgs.h"
#include "KvCliContext.h"

#include <QString>

#include <vector>

struct TKvCliTarget {
    enum class Kind { Usb, Com, Face } kind = Kind::Usb;
    QString address; // HID serial number or device path; port; host[:port]
    quint8 comAddr = 0;
    QString pass; // face terminal password
};

// The options that name a target, for a command's option list.
std::vector<TKvCliOption> KvCliTargetOptions();
extern const char* const KvCliTargetHelp;

// Exactly one of --usb, --com, --face; --addr (0-3) only with --com; --pass only with --face.
// The face password comes from --pass, else KVCFG_FACE_PASS, else the stored one.
bool KvCliParseTarget(const TKvCliArgs& args, const TKvCliContext& ctx, TKvCliTarget& target, QString& error);

// Points a settings object at the target. A USB serial number is looked up among the
// attached readers; false with the reason when it is not attached.
bool KvCliSelect(TKvReaderConfig& config, const TKvCliTarget& target, QString& error);

// "the reader at /dev/pts/3 address 1", for messages.
QString KvCliDescribe(const TKvCliTarget& target);
