// The lookup service's records (servers, drivers, their properties) as plain values.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The installation server's entity types as far as the terminal lookup reads them. Guids are kept as text.

enum class ServerType {
    DeviceServer,
    OperationCoordinator,
    DataServer,
    LNetworkServer,
    ResourceBroker,
    CloudDispatcher,
    KelvantoSignal,
    Unknown
};

ServerType ServerTypeFromText(const QString& text);

struct LNetInfo {
    QString Id;
    QString GatewayUrl;
    bool IsAttached = false;
};

struct LServerInfo {
    QString Id;
    ServerType Type = ServerType::Unknown;
    QString IdNet;
    bool IsAttached = false;
    QString Url;
};

struct LResourcePropertyValue {
    QString PropertyName;
    QString Value;
    QString LastUpdated;
};

struct LDriverFullInfo {
    QString DriverType;
    QString Id;
    QString Name;
    QString ParentId;
    std::vector<LResourcePropertyValue> Properties;
    QString DeviceServerId;
    QStringList FilterTagIds;
    bool IsActive = false;
    bool IsUnknownID = false;
    QString ParentPropertyName;
    QString State;
};
