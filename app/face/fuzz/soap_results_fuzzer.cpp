// Arbitrary replies of the installation server's network service (any status, any body) through
// the SOAP client's result and fault readers, and the terminal lookup over what they give. The
// server side is a TLS peer here that answers every request with the fuzz reply and keeps the
// connection open, so that only the first run pays for a handshake.
#include <array>
#include <cstdlib>
#include <memory>

#include <QByteArray>
#include <QCoreApplication>
#include <QSslCertificate>
#include <QSslServer>
#include <QTcpSocket>

#include <fuzzer/FuzzedDataProvider.h>

#include "FaceTerminalLookup.h"
#include "LNetworkServiceClient.h"
#include "http_exchange.h"
#include "invariant.h"

namespace {

class scripted_server {
public:
    scripted_server() {
        // The connection stays open for the next run's request.
        kvsim::serve_http(server_, [this](QTcpSocket* socket, const kvsim::http_request&) {
            socket->write("HTTP/1.1 " + QByteArray::number(status_) +
                          " Reply\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                          QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
        });
    }
    bool listen() {
        const QString pki = QStringLiteral(KV_TEST_PKI_DIR);
        return kvsim::set_tls_identity(server_, pki + QStringLiteral("/server.pem"),
                                       pki + QStringLiteral("/server.key")) &&
               server_.listen(QHostAddress::LocalHost, 0);
    }
    QString address() const { return kvsim::loopback_address(server_); }
    void set_reply(int status, QByteArray body) {
        status_ = status;
        body_ = std::move(body);
    }

private:
    QSslServer server_;
    int status_ = 200;
    QByteArray body_;
};

struct fixture {
    scripted_server server;
    std::unique_ptr<TLNetworkServiceClient> client;
};

// Made after the application object, on first use.
fixture& shared() {
    static fixture f;
    return f;
}

constexpr std::array<int, 4> statuses = {200, 500, 400, 202};
// Fuzz bodies are far smaller than the product's cap; a small one lets the over-cap path run too.
constexpr qint64 fuzz_body_cap_bytes = 64 * 1024;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    auto& f = shared();
    if (!f.server.listen())
        std::abort();
    const auto authority = QSslCertificate::fromPath(QStringLiteral(KV_TEST_PKI_DIR "/ca.pem"));
    f.client = std::make_unique<TLNetworkServiceClient>(
        f.server.address(), QStringLiteral("installer"), QStringLiteral("secret"), authority,
        THttpLimits{HttpExchangeDeadlineMs, fuzz_body_cap_bytes});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto operation = in.ConsumeIntegralInRange(0, 2);
    const int status = statuses[in.ConsumeIntegralInRange<std::size_t>(0, statuses.size() - 1)];
    const auto body = in.ConsumeRemainingBytes<char>();
    auto& f = shared();
    f.server.set_reply(status, QByteArray(body.data(), static_cast<qsizetype>(body.size())));
    auto& client = *f.client;
    bool answered = false;
    switch (operation) {
    case 0:
        answered = client.GetAllNets().has_value();
        break;
    case 1:
        answered = client.GetNetServers(QStringLiteral("net")).has_value();
        break;
    default:
        if (const auto drivers =
                client.GetServerDriversFullInfo(QStringLiteral("server"), QStringLiteral("module"))) {
            answered = true;
            QStringList addresses;
            QList<TDriverInfo> infos;
            CollectFaceTerminals(*drivers, addresses, infos);
            require(addresses.size() == infos.size(), "one terminal entry per address");
        }
        break;
    }
    require(answered || !client.LastError().isEmpty(), "a failed call gives no reason");
    require(!answered || status == 200, "a result taken from a reply that is no success");
    return 0;
}
