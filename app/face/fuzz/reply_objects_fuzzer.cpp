// The face terminal's reply objects read from arbitrary text. What an object writes, a fresh
// object reads back to the same text: the driver relies on that when it passes objects on as JSON.

#include <QString>

#include "FaceErrorTable.h"
#include "KvFaceDriverApi.h"
#include "invariant.h"

namespace {

template <class T> void read_and_round_trip(const QString& text) {
    T first;
    if (!first.FromJsonText(text))
        return;
    const QString written = first.ToJsonText();
    T second;
    require(second.FromJsonText(written), "an object's own text is not read back");
    require(second.ToJsonText() == written, "an object's own text reads back to other values");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    read_and_round_trip<TAnsw_root>(text);
    read_and_round_trip<TAnsw_DeviceInfo>(text);
    read_and_round_trip<TAnsw_Person>(text);
    read_and_round_trip<TAnsw_DeviceConfig>(text);
    read_and_round_trip<TAnsw_TempConfig>(text);
    read_and_round_trip<TAnsw_FindRecords>(text);
    read_and_round_trip<TAnsw_FindPersonPersons>(text);
    // A person search is read from a bare array but written as an object: no round trip.
    TAnsw_FindPerson_ found;
    if (found.FromJsonText(text))
        found.ToJsonText();
    FaceErrorText(text);
    return 0;
}
