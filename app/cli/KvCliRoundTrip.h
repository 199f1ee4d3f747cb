// The law that ties `kvcfg read` to `kvcfg write`: what a read prints, a write takes back and
// sends to the same reader without changing a bit. Kept apart from the commands so that tests
// and fuzzers can hold any reader memory to it.
#pragma once

#include "KvRdrLayout.h"

#include <QString>

struct TKvCliReaderBlocks {
    TKvRdrConfig settings;
    TKvMfProfConfigs profiles;
};

// The blocks that writing back what a read prints for a reader holding `held` sends to it: the
// blocks decoded, printed as `kvcfg read` prints them, the text parsed and applied to the same
// blocks as `kvcfg write` does, and the blocks prepared as the write sends them. False with
// `error` when the write refuses what the read printed.
bool KvCliWriteBack(const TKvCliReaderBlocks& held, TKvCliReaderBlocks& sent, QString& error);

// Empty when the law holds for `held`, else what breaks it. The write sets its own mark in
// DefSettiing (1, an ordinary write); every other byte must go back as it came.
QString KvCliRoundTripFault(const TKvCliReaderBlocks& held);
