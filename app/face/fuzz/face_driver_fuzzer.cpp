// Arbitrary replies of the face terminal, through the driver's whole path: HTTP status, the JSON
// envelope and the reply objects of the commands that read data. The simulated terminal answers
// the command's path with the fuzz body; every other path as the terminal would.
#include <array>
#include <cstdlib>
#include <functional>

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>

#include <fuzzer/FuzzedDataProvider.h>

#include "FaceCommandTable.h"
#include "KvFaceDriver.h"
#include "face_terminal.h"
#include "invariant.h"

namespace {

constexpr int driver_timeout_ms = 2000;
constexpr qint64 fuzz_body_cap_bytes = 64 * 1024;

struct driver_call {
    int command;
    bool (*run)(TKvFaceDriver&);
};

const std::array<driver_call, 10> calls = {{
    {FcDeviceInformation,
     [](TKvFaceDriver& d) {
         TDriverInfo info;
         return d.GetDeviceInfo(info);
     }},
    {FcDeviceInformation,
     [](TKvFaceDriver& d) {
         QString json;
         return d.GetDeviceInfoAsJson(json);
     }},
    {FcDeviceConfig, [](TKvFaceDriver& d) { return d.GetDeviceConfig(); }},
    {FcGetDeviceKey,
     [](TKvFaceDriver& d) {
         QString key;
         return d.GetDeviceKey(key);
     }},
    {FcPersonFind,
     [](TKvFaceDriver& d) {
         TAnsw_FindPerson_ found;
         return d.PersonFind(QStringLiteral("7"), found);
     }},
    {FcNewFindRecords,
     [](TKvFaceDriver& d) {
         TAnsw_FindRecords records;
         return d.FindRecords(QStringLiteral("-1"), QDateTime(), QDateTime(), records);
     }},
    {FcNewFindRecords,
     [](TKvFaceDriver& d) {
         TAnsw_FindRecords records;
         return d.LogProcess(records) >= 0;
     }},
    {FcPhotoComparison,
     [](TKvFaceDriver& d) {
         qint64 similarity = 0;
         return d.PhotoComparison(QStringLiteral("AAAA"), QStringLiteral("AAAA"), similarity);
     }},
    {FcPersonDelete, [](TKvFaceDriver& d) { return d.PersonDelete(QStringLiteral("7")); }},
    {FcDeviceCallback,
     [](TKvFaceDriver& d) {
         QString json;
         return d.GetCallBack(json);
     }},
}};

constexpr std::array<int, 6> statuses = {200, 500, 404, 401, 502, 201};

struct fixture {
    kvsim::face_terminal terminal;
    TKvFaceDriver driver{driver_timeout_ms};
};

// Made after the application object, on first use.
fixture& shared() {
    static fixture f;
    return f;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    auto& f = shared();
    if (!f.terminal.listen())
        std::abort();
    f.driver.SetDrviverIp(f.terminal.address());
    f.driver.SetDrviverPass(f.terminal.password());
    // Every read sizes its buffer by the body cap; fuzz bodies are far smaller than the product's.
    f.driver.HttpLimits().BodyCapBytes = fuzz_body_cap_bytes;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto& call = calls[in.ConsumeIntegralInRange<std::size_t>(0, calls.size() - 1)];
    const int status = statuses[in.ConsumeIntegralInRange<std::size_t>(0, statuses.size() - 1)];
    const auto body = in.ConsumeRemainingBytes<char>();
    auto& f = shared();
    const QString path = QString::fromLatin1(FaceCommands()[static_cast<std::size_t>(call.command)].Path);
    // An empty body clears a canned reply: send one space instead, which is no JSON either.
    f.terminal.set_canned_reply(
        path, status, body.empty() ? QByteArray(" ") : QByteArray(body.data(), qsizetype(body.size())));
    const bool done = call.run(f.driver);
    require(done || !f.driver.LastErrCode().isEmpty(), "a failed command gives no reason");
    f.terminal.set_canned_reply(path, status, {});
    f.terminal.clear_requests();
    return 0;
}
