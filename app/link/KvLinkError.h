// Why the last exchange of the direct link failed, recorded where the failure happens.
#pragma once

#include <QString>

enum class TKvLinkErrorKind {
    None,
    CannotOpen, // the port or device path cannot be opened
    NoAnswer,   // nothing came back in time
    BadAnswer,  // an answer came but is corrupt, incomplete or for another command
    Refused,    // the reader answered with an error reply
    PortFailed, // the open port failed during the exchange (unplugged, I/O error)
    Terminal,   // the face terminal carrying the frames failed or refused
};

struct TKvLinkError {
    TKvLinkErrorKind Kind = TKvLinkErrorKind::None;
    QString Text; // English, for kvcfg and logs: "the reader at /dev/ttyUSB0 address 1 does not answer"
};

// The reason of a failed operation as kvcfg prints it: the link's own text, or, when no exchange
// failed but an answer did not fit, that `subject` ("the USB reader /dev/hidraw3") gave an
// unusable answer.
QString KvLinkFailureReason(const TKvLinkError& error, const QString& subject);

// For the installer, in Russian: what went wrong ("считыватель не отвечает") and what to check.
QString KvLinkFailureSummary(TKvLinkErrorKind kind);
QString KvLinkFailureCheck(TKvLinkErrorKind kind);
