// The window while a reader works: device operations run off the window's thread, so a slow
// reader neither freezes the window nor lets a second operation or a close cut in; failures say
// why; the factory reset asks first.
#include "modal_box_catcher.h"
#include "window_fixture.h"

#include "DeviceTask.h"
#include "KvRdrLayout.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using kvsim::simulated_bus;
using kvsim::simulated_reader;

// The delay the simulated reader adds to a request, and also how long DuringNextOperation waits
// before acting, so the action lands while the reader is still busy.
constexpr unsigned LateMs = 100;

std::size_t RequestCount(simulated_bus& bus, simulated_reader& reader) {
    // The reader is served on another thread, so its state is read only while bus.hold() keeps the
    // guard alive until return.
    auto hold = bus.hold();
    return reader.state().requests.size();
}

void SetLate(simulated_bus& bus, simulated_reader& reader, unsigned ms) {
    auto hold = bus.hold();
    // Changed under the bus hold for the same reason as the request count.
    reader.faults().late_ms = ms;
}

class window_device_task : public window_test {
protected:
    // The second status pane, where the result of each device operation is reported.
    QString Pane2() const { return find<QLabel>("RzStatusPane2")->text(); }
    QString Log() const { return find<QPlainTextEdit>("Memo1")->toPlainText(); }
    // QAbstractButton covers the tool buttons, push buttons and radio buttons these tests click.
    void Click(const char* name) { find<QAbstractButton>(name)->click(); }
    // Runs `action` once, on the window's thread, while the next device operation is under way.
    void DuringNextOperation(std::function<void()> action) {
        // The action is held in a shared_ptr so that the connected lambda can empty it after one
        // run. Later RunningChanged(true) signals then do nothing, even though the connection
        // stays for the window's lifetime.
        auto once = std::make_shared<std::function<void()>>(std::move(action));
        QObject::connect(window->deviceTask(), &TDeviceTask::RunningChanged, window.get(),
                         [once](bool running) {
                             // Ignores the end-of-operation signal, and every start after the
                             // first.
                             if (!running || !*once)
                                 return;
                             // After the operation has really started on its thread.
                             QTimer::singleShot(LateMs, [f = std::exchange(*once, nullptr)] { f(); });
                         });
    }
    // Opens the window on the RS-485 line and reads the reader there.
    void ReadOverLine() {
        open_window();
        // Selects the RS-485 line and then reads; ASSERT stops the test if that first read does
        // not succeed.
        Click("RadioButton2");
        Click("RzToolButton1");
        ASSERT_EQ(Pane2(), QStringLiteral("Конфигурация считана"));
    }
};

TEST_F(window_device_task, SlowReadKeepsTheWindowAliveAndRefusesWhatWouldCutIn) {
    com_line line(tree);
    simulated_reader& reader = line.bus.attach(0, Identity());
    ASSERT_NO_FATAL_FAILURE(ReadOverLine());
    // The number of requests in one complete read, used as the unit for the counts checked below.
    const std::size_t oneRead = RequestCount(line.bus, reader);
    window->show();
    SetLate(line.bus, reader, LateMs);

    int ticksDuringRead = 0;
    // Counts timer ticks only while the task reports running; a nonzero count shows the event loop
    // kept turning during the read.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (window->deviceTask()->Running())
            ++ticksDuringRead;
    });
    ticker.start(10);
    // Each field starts at the opposite of the expected result, so a check that never ran fails
    // instead of passing.
    struct seen_during {
        bool readEnabled = true, writeEnabled = true, resetEnabled = true, kindEnabled = true,
             selectorEnabled = true, busyCursor = false;
        QString pane;
        int kind = -1;
    } during;
    DuringNextOperation([&] {
        during.readEnabled = enabled("RzToolButton1");
        during.writeEnabled = enabled("RzToolButton2");
        during.resetEnabled = enabled("RzToolButton3");
        during.kindEnabled = enabled("RadioButton1");
        during.selectorEnabled = enabled("RzComboBox1");
        during.busyCursor = QApplication::overrideCursor() != nullptr &&
                            QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        during.pane = Pane2();
        // Clicks on what would start another operation or change the reader's line do nothing.
        Click("RzToolButton1");
        Click("RadioButton1");
        window->ReadConfig();
        // The connection kind is still the one chosen before the read: the click on RadioButton1
        // was ignored.
        during.kind = static_cast<int>(window->rdr()->ConType());
    });
    // Click returns only after the read has finished, since the lines after it see the read's
    // result. The ticker and the delayed action run inside that wait.
    Click("RzToolButton1");
    ticker.stop();

    EXPECT_EQ(Pane2(), QStringLiteral("Конфигурация считана"));
    EXPECT_GT(ticksDuringRead, 0) << "the window's timers ran during the read";
    EXPECT_FALSE(during.readEnabled);
    EXPECT_FALSE(during.writeEnabled);
    EXPECT_FALSE(during.resetEnabled);
    EXPECT_FALSE(during.kindEnabled);
    EXPECT_FALSE(during.selectorEnabled);
    EXPECT_TRUE(during.busyCursor);
    EXPECT_EQ(during.pane, QStringLiteral("Чтение конфигурации..."));
    EXPECT_EQ(during.kind, static_cast<int>(TConType::CtCom));
    // One read reached the reader, not two.
    EXPECT_EQ(RequestCount(line.bus, reader), 2 * oneRead);
    // The busy cursor is removed once the operation ends.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(enabled("RzToolButton1"));
    EXPECT_TRUE(enabled("RzToolButton2"));
}

// Closing during a read stops it at its next request; the window then closes by itself.
TEST_F(window_device_task, CloseDuringAReadCancelsItAndTheWindowCloses) {
    com_line line(tree);
    simulated_reader& reader = line.bus.attach(0, Identity());
    ASSERT_NO_FATAL_FAILURE(ReadOverLine());
    const std::size_t oneRead = RequestCount(line.bus, reader);
    window->show();
    SetLate(line.bus, reader, LateMs);

    bool closedAtOnce = true;
    // close() returns false while the read still holds the reader; the window closes later, once
    // the read has stopped.
    DuringNextOperation([&] { closedAtOnce = window->close(); });
    Click("RzToolButton1");
    EXPECT_FALSE(closedAtOnce) << "the read still had the reader";
    EXPECT_NE(Pane2(), QStringLiteral("Конфигурация считана"));
    // Fewer requests than a full read shows the read was cut short, not run to completion.
    EXPECT_LT(RequestCount(line.bus, reader), 2 * oneRead);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 5000));
}

// A write stopped by a close stops before its commit: the reader keeps all of its old settings.
TEST_F(window_device_task, CloseDuringAWriteLeavesTheReaderAsItWas) {
    com_line line(tree);
    simulated_reader& reader = line.bus.attach(0, Identity());
    ASSERT_NO_FATAL_FAILURE(ReadOverLine());
    // Snapshots of the reader's stored blocks 0 and 1, taken before anything is edited.
    const Bytes settingsBefore = reader.state().settings.stored(0);
    const Bytes profilesBefore = reader.state().settings.stored(1);
    window->show();
    // Changes one control so that a completed write would have changed the stored bytes.
    find<QSpinBox>("SpinEdit1")->setValue(99);
    SetLate(line.bus, reader, LateMs);

    DuringNextOperation([&] { window->close(); });
    Click("RzToolButton2");
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 5000));
    auto hold = line.bus.hold();
    EXPECT_EQ(reader.state().settings.stored(0), settingsBefore);
    EXPECT_EQ(reader.state().settings.stored(1), profilesBefore);
}

// A failed read says why and what to check, in the status bar and the log, and leaves nothing of
// the reader read before on screen as if it were current.
TEST_F(window_device_task, FailedReadsSayWhy) {
    struct row {
        const char* name;
        // Breaks one thing after a successful read, so the second read fails for one known reason.
        std::function<void(com_line&, simulated_reader&, TForm1&)> spoil;
        QString status;
        QString logged; // part of the reason kvcfg prints
    };
    // Every row's status message starts with this same prefix.
    const QString failed = QStringLiteral("Ошибка чтения конфигурации: ");
    const std::vector<row> rows{
        {"silent bus address",
         [](com_line&, simulated_reader&, TForm1& w) { w.findChild<QSpinBox*>("SpinEdit13")->setValue(1); },
         failed + QStringLiteral("считыватель не отвечает. Проверьте адрес на линии RS-485, питание и "
                                 "подключение считывателя"),
         QStringLiteral("address 1 does not answer")},
        {"refused PIN",
         [](com_line& l, simulated_reader& r, TForm1&) {
             auto hold = l.bus.hold();
             // Changed under the bus hold, so the reader expects a PIN different from the one the
             // window sends.
             r.state().settings.set_pin(0x4321);
         },
         failed + QStringLiteral("считыватель отклонил запрос. Проверьте PIN-код настроек считывателя"),
         QStringLiteral("refused the request (error reply to command 0x11")},
        {"missing port", [](com_line& l, simulated_reader&, TForm1&) { std::filesystem::remove(l.port); },
         failed + QStringLiteral("порт или устройство не открывается. Проверьте, что устройство подключено и "
                                 "порт не занят другой программой"),
         QStringLiteral("cannot open")},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row gets its own device tree, so the port removed in one row does not affect the
        // next.
        communication::testing::fake_device_tree rowTree;
        com_line line(rowTree);
        simulated_reader& reader = line.bus.attach(0, Identity());
        ASSERT_NO_FATAL_FAILURE(ReadOverLine());
        // Pane 1 is filled after a good read, so the check that it is cleared after the failed
        // read means something.
        ASSERT_FALSE(find<QLabel>("RzStatusPane1")->text().isEmpty());
        r.spoil(line, reader, *window);
        Click("RzToolButton1");
        EXPECT_EQ(Pane2(), r.status);
        EXPECT_TRUE(Log().contains(r.logged)) << Log().toStdString();
        EXPECT_EQ(find<QLabel>("RzStatusPane1")->text(), QString());
        EXPECT_EQ(find<QTableWidget>("StringGrid1")->rowCount(), 1);
        EXPECT_EQ(find<QTableWidget>("StringGrid2")->rowCount(), 1);
        EXPECT_FALSE(enabled("GroupBox3"));
        EXPECT_FALSE(enabled("RzToolButton2"));
        EXPECT_TRUE(enabled("RzToolButton1"));
        // Drops this row's window so the next ReadOverLine opens a fresh one.
        window.reset();
    }
}

TEST_F(window_device_task, WrongTerminalPasswordSaysSo) {
    face_rig face;
    face.bus.attach(0, Identity());
    open_window();
    Click("RadioButton3");
    find<QLineEdit>("AdvIPEdit1")->setText(face.terminal.address());
    // A password that differs from what the terminal accepts.
    find<QLineEdit>("RzEdit4")->setText(QStringLiteral("11111111"));
    Click("RzToolButton1");
    EXPECT_EQ(Pane2(), QStringLiteral("Ошибка чтения конфигурации: терминал не выполнил команду. Проверьте "
                                      "IP-адрес и пароль доступа терминала"));
    EXPECT_TRUE(Log().contains(QStringLiteral("Password error"))) << Log().toStdString();
}

TEST_F(window_device_task, FactoryResetAsksFirst) {
    com_line line(tree);
    simulated_reader& reader = line.bus.attach(0, Identity());
    // Written before (the mark a write leaves), so the reset's own mark shows in its memory.
    Bytes written = reader.state().settings.stored(0);
    // Writes straight into the raw stored block, which relies on block 0 having the same byte
    // layout as TKvRdrConfig.
    written[offsetof(TKvRdrConfig, DefSettiing)] = 1;
    ASSERT_TRUE(reader.state().settings.store(0, written));
    ASSERT_NO_FATAL_FAILURE(ReadOverLine());
    const std::size_t requests = RequestCount(line.bus, reader);
    const Bytes settingsBefore = reader.state().settings.stored(0);

    // Records every message box. Until answer_questions is called, a question is refused, as the
    // unchanged request count below shows.
    modal_box_catcher boxes;
    Click("RzToolButton3");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Question);
    EXPECT_EQ(boxes.boxes()[0].buttons, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
    // Declining must send nothing at all to the reader.
    EXPECT_EQ(RequestCount(line.bus, reader), requests) << "refused: the reader is not touched";
    EXPECT_EQ(Pane2(), QStringLiteral("Конфигурация считана"));
    // The model's factory-reset flag must stay unset after a refusal.
    EXPECT_FALSE(window->rdr()->LoadDefSett());

    boxes.answer_questions(QMessageBox::Yes);
    Click("RzToolButton3");
    EXPECT_EQ(Pane2(), QStringLiteral("Конфигурация записана"));
    auto hold = line.bus.hold();
    EXPECT_NE(reader.state().settings.stored(0), settingsBefore);
    // After the reset, the profile block holds only zero bytes, at its previous size.
    EXPECT_EQ(reader.state().settings.stored(1), Bytes(reader.state().settings.stored(1).size(), 0));
}

} // namespace
