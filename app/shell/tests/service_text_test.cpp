// The workstation service's state texts and the service buttons through systemd's D-Bus
// interface, answered by a stand-in systemd on a private bus.
#include "fake_systemd.h"
#include "window_fixture.h"

#include "SystemdServiceControl.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

const QString Unit = QStringLiteral("KelvantoWorkstationService.service");

struct unit_case {
    const char* load;
    const char* active;
    const char* text;
    bool running;
};

class service_text : public window_test {
protected:
    void SetUp() override {
        window_test::SetUp();
        ASSERT_TRUE(systemd.running()) << "dbus-daemon did not start";
    }
    void UseSystemd() {
        SetServiceControl(std::make_shared<TSystemdServiceControl>(
            systemd.client(QStringLiteral("shell-test-client")), std::chrono::milliseconds(2000),
            std::chrono::milliseconds(10)));
    }

    fake_systemd systemd;
};

TEST_F(service_text, EachUnitStateShowsItsText) {
    const unit_case cases[] = {
        {"loaded", "active", "Запущен", true},
        {"loaded", "reloading", "Запущен", true},
        {"loaded", "inactive", "Остановлен", false},
        {"loaded", "failed", "Остановлен", false},
        {"loaded", "activating", "Стартует", true},
        {"loaded", "deactivating", "Завершается", true},
        {"not-found", "inactive", "Не установлен", false},
    };
    ASSERT_TRUE(systemd.publish());
    UseSystemd();
    open_window();
    for (const unit_case& c : cases) {
        SCOPED_TRACE(std::string(c.load) + "/" + c.active);
        systemd.set_unit(Unit,
                         {.load = QString::fromLatin1(c.load), .active = QString::fromLatin1(c.active)});
        EXPECT_EQ(window->RefreshServiceState(), c.running);
        EXPECT_EQ(find<QLineEdit>("RzEdit3")->text(), QString::fromUtf8(c.text));

        QString text = QStringLiteral("unchanged");
        EXPECT_EQ(ServiceStatusText(QString(), KvWorkstationServiceName, text), c.running);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
    }
    // Another machine's manager cannot be reached from here.
    QString text;
    EXPECT_FALSE(ServiceStatusText(QStringLiteral("server"), KvWorkstationServiceName, text));
    EXPECT_EQ(text, QStringLiteral("Не установлен"));
}

TEST_F(service_text, BusWithoutSystemdIsNotInstalled) {
    UseSystemd();
    open_window();
    EXPECT_FALSE(window->RefreshServiceState());
    EXPECT_EQ(find<QLineEdit>("RzEdit3")->text(), QStringLiteral("Не установлен"));
    EXPECT_FALSE(ServiceStart(QString(), KvWorkstationServiceName));
    EXPECT_FALSE(ServiceStop(QString(), KvWorkstationServiceName));
}

TEST_F(service_text, StoppedByTheWindowIsStartedAgainOnClose) {
    ASSERT_TRUE(systemd.publish());
    systemd.set_unit(Unit, {.active = QStringLiteral("active")});
    UseSystemd();
    open_window();
    find<QPushButton>("RzBitBtn4")->click();
    EXPECT_EQ(systemd.unit(Unit).active, QStringLiteral("inactive"));
    EXPECT_EQ(find<QLineEdit>("RzEdit3")->text(), QStringLiteral("Остановлен"));
    EXPECT_TRUE(window->needStartServ());

    window->close();
    EXPECT_EQ(systemd.unit(Unit).starts, 1);
    EXPECT_EQ(systemd.unit(Unit).active, QStringLiteral("active"));
}

TEST_F(service_text, StartedByTheWindowIsLeftRunningOnClose) {
    ASSERT_TRUE(systemd.publish());
    systemd.set_unit(Unit, {.active = QStringLiteral("active")});
    UseSystemd();
    open_window();
    find<QPushButton>("RzBitBtn4")->click();
    find<QPushButton>("RzBitBtn5")->click();
    EXPECT_EQ(find<QLineEdit>("RzEdit3")->text(), QStringLiteral("Запущен"));
    EXPECT_FALSE(window->needStartServ());
    window->close();
    EXPECT_EQ(systemd.unit(Unit).starts, 1);
}

} // namespace
