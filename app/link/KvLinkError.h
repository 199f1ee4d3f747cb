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
