#include "FaceTerminalLookup.h"
#include "KvFaceDriver.h"
#include "SoapSecurity.h"
#include "install_server.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

const QString Pki = QStringLiteral(KV_TEST_PKI_DIR);
const QString ControllerType =
    QStringLiteral("Orventa.Kelvanto.Driver.Acs.ControllerDriver, Kelvanto.Driver.Acs, Version=1.0.0.0, "
                   "Culture=neutral, PublicKeyToken=null");

QString Pem(const char* name) {
    return QDir(Pki).filePath(QString::fromLatin1(name));
}

kvsim::sim_driver Reader(const QString& id, const QString& parent,
                         std::vector<std::pair<QString, QString>> props) {
    return {QString::fromLatin1(ReaderDriverType), id, "Считыватель " + id, parent, std::move(props)};
}

kvsim::sim_driver FaceDriver(const QString& id, std::vector<std::pair<QString, QString>> props) {
    return {QString::fromLatin1(FaceRecognitionDriverType), id, "Face " + id, "", std::move(props)};
}

class ServerLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.set_credentials("installer", "pw-42");
        server.nets().push_back({"net-1"});
        server.nets().push_back({"net-2"});
        server.servers() = {{"s0", "DataServer"}, {"s1", "DeviceServer"}, {"s2", "DeviceServer"}};
        driver.SetServerCaFile(Pem("ca.pem"));
    }

    bool Lookup(const QString& login = "installer", const QString& pass = "pw-42") {
        return driver.GetIpFromServerKv(server.address(), login, infos, list, pass);
    }

    kvsim::install_server server;
    TKvFaceDriver driver{3000};
    QList<TDriverInfo> infos;
    std::optional<QStringList> list;
};

} // namespace

TEST_F(ServerLookupTest, CollectsTerminalAddressesWithTheirOwnersNames) {
    ASSERT_TRUE(server.listen(Pem("server.pem"), Pem("server.key")));
    server.drivers() = {
        Reader("r1", "c1", {{"KelvantoFaceIpAddress", "10.0.0.21"}, {"EnbleBiometrics", "True"}}),
        {ControllerType, "c1", "Контроллер 1", "", {}},
        Reader("r2", "c1", {{"KelvantoFaceIpAddress", "10.0.0.22"}, {"EnbleBiometrics", "true"}}),
        Reader("r3", "c2", {{"KelvantoFaceIpAddress", "10.0.0.21"}, {"EnbleBiometrics", "True"}}),
        {ControllerType, "c2", "Контроллер 2", "", {}},
        FaceDriver("f1", {{"Name", "Вход А"}, {"KelvantoFaceIpAddress", "10.0.0.30"}}),
        FaceDriver("f2", {{"KelvantoFaceIpAddress", "127.0.0.1"}, {"Name", "Loopback"}}),
        FaceDriver("f3", {{"KelvantoFaceIpAddress", "10.0.0.31"}, {"KelvantoFaceIpAddress", "10.0.0.32"}}),
        Reader("r4", "c9",
               {{"KelvantoFaceIpAddress", "10.0.0.40"},
                {"KelvantoFaceIpAddress", "127.0.0.1"},
                {"EnbleBiometrics", "True"}}),
        Reader("r5", "c1", {{"EnbleBiometrics", "True"}}),
    };

    ASSERT_TRUE(Lookup());
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(*list, QStringList({"10.0.0.21", "10.0.0.30", "10.0.0.32", "10.0.0.40"}));
    ASSERT_EQ(infos.size(), 4);
    const QStringList names{"Контроллер 1", "Вход А", "", ""};
    for (qsizetype i = 0; i < infos.size(); ++i) {
        EXPECT_EQ(infos[i].ip, list->at(i));
        EXPECT_EQ(infos[i].contrname, names[i]) << i;
        EXPECT_TRUE(infos[i].version.isEmpty());
    }
}

TEST_F(ServerLookupTest, CallsTheThreeOperationsWithAFreshSecurityHeader) {
    ASSERT_TRUE(server.listen(Pem("server.pem"), Pem("server.key")));
    ASSERT_TRUE(Lookup());
    const auto& calls = server.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].operation, "GetAllNets");
    EXPECT_EQ(calls[1].operation, "GetNetServers");
    EXPECT_EQ(calls[1].params, (std::vector<std::pair<QString, QString>>{{"id", "net-1"}}));
    EXPECT_EQ(calls[2].operation, "GetServerDriversFullInfo");
    EXPECT_EQ(calls[2].params,
              (std::vector<std::pair<QString, QString>>{{"serverID", "s1"}, {"workplaceModuleId", ""}}));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto& call : calls) {
        EXPECT_EQ(call.soap_action,
                  "\"http://kelvanto.orventa.com/LNetworkServer/ILDataService/" + call.operation + "\"");
        EXPECT_EQ(call.username, "installer");
        EXPECT_EQ(call.created.secsTo(call.expires), 65 * 60);
        EXPECT_LE(qAbs(call.created.secsTo(now)), 60);
    }
}

TEST_F(ServerLookupTest, WithoutADeviceServerTheDriversOfNoServerAreAsked) {
    ASSERT_TRUE(server.listen(Pem("server.pem"), Pem("server.key")));
    server.servers() = {{"s0", "DataServer"}};
    ASSERT_TRUE(Lookup());
    EXPECT_EQ(server.calls().back().params.front(), (std::pair<QString, QString>("serverID", "")));
    EXPECT_TRUE(list->isEmpty());
}

TEST_F(ServerLookupTest, FailuresOfTheService) {
    ASSERT_TRUE(server.listen(Pem("server.pem"), Pem("server.key")));
    EXPECT_FALSE(Lookup("installer", "wrong"));
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(list->isEmpty());
    EXPECT_EQ(server.calls().size(), 1u);

    server.nets().clear();
    EXPECT_FALSE(Lookup());
    EXPECT_EQ(driver.LastErrCode(), "");
}

TEST_F(ServerLookupTest, NoServerAddressOrLoginCreatesNoList) {
    EXPECT_FALSE(driver.GetIpFromServerKv("", "installer", infos, list, "pw-42"));
    EXPECT_FALSE(list.has_value());
    EXPECT_FALSE(driver.GetIpFromServerKv("127.0.0.1:1", "", infos, list, "pw-42"));
    EXPECT_FALSE(list.has_value());
}

TEST_F(ServerLookupTest, ServerCertificatesAreVerified) {
    const struct {
        const char* certificate;
        QString caFile;
        bool accepted;
    } cases[] = {
        {"server.pem", Pem("ca.pem"), true},
        {"expired-server.pem", Pem("ca.pem"), false},
        {"wrong-ca-server.pem", Pem("ca.pem"), false},
        {"server.pem", "", false}, // the test authority is not a system one
        {"server.pem", Pem("missing-ca.pem"), false},
    };
    for (const auto& c : cases) {
        kvsim::install_server tls;
        tls.set_credentials("installer", "pw-42");
        tls.nets().push_back({"net-1"});
        ASSERT_TRUE(tls.listen(Pem(c.certificate), Pem("server.key"))) << c.certificate;
        driver.SetServerCaFile(c.caFile);
        list.reset();
        EXPECT_EQ(driver.GetIpFromServerKv(tls.address(), "installer", infos, list, "pw-42"), c.accepted)
            << c.certificate << " " << c.caFile.toStdString();
        EXPECT_EQ(tls.calls().empty(), !c.accepted) << c.certificate;
    }
}

TEST(FaceTerminalLookup, FirstDriverNamingAnAddressDecidesItsOwner) {
    const auto driver = [](const char* type, QString id, QString parent,
                           std::vector<LResourcePropertyValue> props) {
        LDriverFullInfo info;
        info.DriverType = QString::fromLatin1(type);
        info.Id = std::move(id);
        info.ParentId = std::move(parent);
        info.Properties = std::move(props);
        return info;
    };
    const std::vector<LDriverFullInfo> drivers = {
        driver(FaceRecognitionDriverType, "f1", "",
               {{"KelvantoFaceIpAddress", "10.1.1.1", ""}, {"Name", "Первый", ""}}),
        driver(FaceRecognitionDriverType, "f2", "",
               {{"KelvantoFaceIpAddress", "10.1.1.1", ""}, {"Name", "Второй", ""}}),
        driver(ReaderDriverType, "r1", "c1",
               {{"KelvantoFaceIpAddress", "10.1.1.2", ""}, {"EnbleBiometrics", "True", ""}}),
    };
    QStringList list;
    QList<TDriverInfo> infos;
    CollectFaceTerminals(drivers, list, infos);
    EXPECT_EQ(list, QStringList({"10.1.1.1", "10.1.1.2"}));
    ASSERT_EQ(infos.size(), 2);
    EXPECT_EQ(infos[0].contrname, "Первый");
    EXPECT_EQ(infos[1].contrname, ""); // its controller is not among the drivers
}

TEST(SoapSecurityHeader, TimestampLivesSixtyFiveMinutes) {
    Security header;
    header.Token = {"user", "pw"};
    header.Refresh(QDateTime(QDate(2026, 3, 1), QTime(23, 30, 0), Qt::UTC));
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    header.Write(writer);
    const QString text = QString::fromUtf8(xml);
    EXPECT_TRUE(text.contains("<wsu:Created>2026-03-01T23:30:00.000Z</wsu:Created>")) << text.toStdString();
    EXPECT_TRUE(text.contains("<wsu:Expires>2026-03-02T00:35:00.000Z</wsu:Expires>"));
    EXPECT_TRUE(text.contains("<wsse:Username>user</wsse:Username>"));
    EXPECT_TRUE(text.contains("<wsse:Password>pw</wsse:Password>"));
    EXPECT_TRUE(text.contains(WsseNamespace));
    EXPECT_TRUE(text.contains(WsuNamespace));
}
