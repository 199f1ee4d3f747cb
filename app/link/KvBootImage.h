// Firmware image files as the firmware loader takes them: a regular file, not empty, and no
// longer than the boot loader's 16-bit block numbers can address. Files are checked before
// anything is sent to the reader.
#pragma once

#include "KvBootProtocol.h"

#include <QIODevice>
#include <QString>

#include <cstdint>
#include <memory>

// Block numbers are 16 bits wide: block 65536 would be numbered 0 and overwrite the start.
inline constexpr std::int64_t KvBootMaxBlocks = 65536;
inline constexpr std::int64_t KvBootMaxImageSize =
    KvBootMaxBlocks * static_cast<std::int64_t>(KvBootBlockSize);

enum class TKvBootImageFault : std::uint8_t { None, Missing, Unreadable, NotAFile, Empty, TooLarge };

// How a refusal reads in the window's log (Russian) and in kvcfg's messages (English).
QString KvBootImageFaultText(TKvBootImageFault fault);
QString KvBootImageFaultTextEn(TKvBootImageFault fault);

// Checks an image the loader was handed open: a sequential device (pipe, character device)
// is no file, and its size must fit the block numbering.
TKvBootImageFault KvCheckBootImage(const QIODevice& image);

// Opens `path` for reading without ever blocking (a FIFO with no writer would) and checks it;
// `image` is set only when the result is None.
TKvBootImageFault KvOpenBootImage(const QString& path, std::unique_ptr<QIODevice>& image);
