// SOAP client of the lookup service that tells where a terminal's driver runs.
#pragma once

#include "LNetworkTypes.h"
#include "SoapSecurity.h"
#include "SyncHttpClient.h"

#include <QList>
#include <QSslCertificate>
#include <QString>

#include <optional>
#include <vector>

// Namespace of the installation server's network service; SOAP actions are built from it.
inline constexpr char LNetworkServiceNamespace[] = "http://kelvanto.orventa.com/LNetworkServer";
inline constexpr char LNetworkServicePath[] = "/LNetworkServer/LNetworkService.svc";

inline constexpr THttpTimeouts LNetworkServiceTimeouts{15000, 20000};

// The three operations of the installation server's network service that the terminal lookup uses.
// Every call carries a fresh WS-Security header and runs over HTTPS with the server's certificate
// verified against the system's authorities plus the configured extra ones.
class TLNetworkServiceClient {
public:
    TLNetworkServiceClient(const QString& serverAddress, const QString& login, const QString& pass,
                           const QList<QSslCertificate>& extraAuthorities, THttpLimits limits = {});

    std::optional<std::vector<LNetInfo>> GetAllNets();
    std::optional<std::vector<LServerInfo>> GetNetServers(const QString& id);
    std::optional<std::vector<LDriverFullInfo>> GetServerDriversFullInfo(const QString& serverID,
                                                                         const QString& workplaceModuleId);

    // Why the last call failed: transport failure, SOAP fault or an unreadable result, in English.
    QString LastError() const { return FLastError; }

private:
    // The body of the "<operation>Result" element, or nothing on failure.
    std::optional<QByteArray> Call(const QString& operation,
                                   const QList<std::pair<QString, QString>>& params);
    template <class Item>
    std::optional<std::vector<Item>> CallForList(const QString& operation,
                                                 const QList<std::pair<QString, QString>>& params,
                                                 const QString& itemName);

    QString FEndpoint;
    Security FSecurity;
    QList<QSslCertificate> FAuthorities;
    TSyncHttpClient FHttp;
    QString FLastError;
};
