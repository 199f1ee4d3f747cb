#pragma once

#include "http_delivery.h"
#include "http_exchange.h"

#include <QDateTime>
#include <QObject>
#include <QSslServer>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace kvsim {

struct sim_net {
    QString id;
};

struct sim_server {
    QString id;
    QString type; // "DeviceServer", "DataServer", ...
};

struct sim_driver {
    QString driver_type;
    QString id;
    QString name;
    QString parent_id;
    std::vector<std::pair<QString, QString>> properties;
};

// What the server saw of one call.
struct soap_call_record {
    QString operation;
    QString soap_action;
    QString username;
    QDateTime created;
    QDateTime expires;
    std::vector<std::pair<QString, QString>> params;
};

// Simulated installation server: the network service over HTTPS on 127.0.0.1, answering GetAllNets,
// GetNetServers and GetServerDriversFullInfo, and refusing calls whose WS-Security header is missing,
// carries other credentials or an unusable time stamp.
class install_server : public QObject {
public:
    explicit install_server(QObject* parent = nullptr);

    // Certificate chain and key in PEM files; false when they cannot be read or the port cannot be bound.
    bool listen(const QString& certificate_file, const QString& key_file);
    quint16 port() const { return server_.serverPort(); }
    QString address() const;

    void set_credentials(const QString& username, const QString& password);
    // How every reply is handed over; a faulty delivery applies to each call.
    void set_delivery(const delivery_settings& how) { delivery_ = how; }
    // Calls are answered with 200 and a body that is not XML.
    void set_unreadable_replies(bool on) { unreadable_ = on; }
    std::vector<sim_net>& nets() { return nets_; }
    std::vector<sim_server>& servers() { return servers_; }
    std::vector<sim_driver>& drivers() { return drivers_; }

    const std::vector<soap_call_record>& calls() const { return calls_; }

private:
    QByteArray answer(const http_request& request);

    QSslServer server_;
    QString username_;
    QString password_;
    std::vector<sim_net> nets_;
    std::vector<sim_server> servers_;
    std::vector<sim_driver> drivers_;
    std::vector<soap_call_record> calls_;
    delivery_settings delivery_;
    bool unreadable_ = false;
};

} // namespace kvsim
