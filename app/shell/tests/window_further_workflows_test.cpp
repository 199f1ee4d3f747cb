// The window's firmware update, face terminal reboot, profile editor and emission tab against
// the simulated boot loader, readers and face terminal.
#include "modal_box_catcher.h"
#include "window_fixture.h"

#include "EmissionPage.h"
#include "FirmwareWorkflow.h"
#include "KvReaderApiBase.h"
#include "KvReaderConfigThreads.h"
#include "Unit2.h"

#include "reader/boot_loader_program.h"
#include "reader/reader_peripherals.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

#include <memory>

namespace {

using kvsim::simulated_reader;
namespace pb = kvsim::program_boot;

// Upper bound for every wait on the loader; the short loader waits below normally end an update
// well before it.
constexpr int LoaderWaitMs = 30000;

// The log of a successful update, one entry per line of Memo1; the empty entry is a blank line,
// and the last is a separator that retry checks use as the end marker.
const QStringList UpdateLog{QStringLiteral("Переход в Boot"),
                            QStringLiteral("Программа находится в Boot"),
                            QStringLiteral("Ждите, идет перепрошивка ..."),
                            QStringLiteral("Конец загрузки"),
                            QStringLiteral("Переход в App"),
                            QStringLiteral("Программа находится в App"),
                            QString(),
                            QStringLiteral("Перепрошивка завершена!"),
                            QStringLiteral("------------------------")};

// A non-trivial image so a wrong or shifted byte shows: size 3 gives bytes 1, 6, 11, and values
// wrap past 255 through the char cast.
QByteArray Image(int size) {
    QByteArray bytes(size, '\0');
    for (int n = 0; n < size; ++n)
        bytes[n] = static_cast<char>(n * 5 + 1);
    return bytes;
}

class window_further : public window_test {
protected:
    QStringList firmware_log() const {
        const QString all = find<QPlainTextEdit>("Memo1")->toPlainText();
        // Splitting an empty text would give one empty string, so an empty log is returned as an
        // empty list instead.
        return all.isEmpty() ? QStringList() : all.split(QLatin1Char('\n'));
    }
    QString write_image(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // The dialog answers with `file`; the loader waits briefly.
    void prepare_firmware(const QString& file) {
        TFirmwareWorkflow* fw = window->firmware();
        // Stands in for the file dialog: records the folder it was opened at, so tests can check
        // where browsing started, and returns the given file (an empty one acts as a cancel).
        fw->ChooseFile = [this, file](const QString& start) {
            dialog_folders << start;
            return file;
        };
        fw->PrepareBoot = [](TBoot& boot) { boot.Waits() = {20, 10, 10, 5, 300}; };
    }
    bool wait_for_loader() {
        // A null Boot() means the loader object is gone; whether the workflow has also stopped
        // running is checked separately with Running().
        return QTest::qWaitFor([this] { return window->firmware()->Boot() == nullptr; }, LoaderWaitMs);
    }
    void click(const char* name) { find<QAbstractButton>(name)->click(); }

    QStringList dialog_folders;
};

enum class channel { com, usb };

class window_firmware : public window_further, public ::testing::WithParamInterface<channel> {};

TEST_P(window_firmware, update_through_the_window_logs_in_order_and_locks_editing) {
    std::unique_ptr<com_line> com;
    std::unique_ptr<usb_line> usb;
    kvsim::simulated_bus* bus = nullptr;
    // Each instance runs over its own line; only the pointer to its bus is used from here on.
    if (GetParam() == channel::com) {
        com = std::make_unique<com_line>(tree);
        bus = &com->bus;
    } else {
        usb = std::make_unique<usb_line>(tree);
        bus = &usb->bus;
    }
    simulated_reader& reader = bus->attach(0, Identity(16));
    kvsim::boot_loader& boot = kvsim::peripherals_of(reader).boot;
    // Makes the simulated boot loader answer like a reader that accepts a program, so the update
    // can run to the end.
    pb::answer_as_program_reader(boot);

    open_window();
    // Only the COM instance clicks RadioButton2; the USB instance leaves the window's channel as
    // it opens.
    if (GetParam() == channel::com)
        click("RadioButton2");
    ASSERT_TRUE(enabled("RzBitBtn6"));
    const QByteArray image = Image(64);
    const QString file = write_image(QStringLiteral("kl8.bin"), image);
    prepare_firmware(file);
    // A folder that does not exist, to show that the dialog starts there and that the workflow
    // then stores the chosen file's folder.
    window->rdr()->Setting().FirmwarePath = QStringLiteral("/nowhere/firmware");

    auto* bar = find<QProgressBar>("RzProgressBar1");
    int furthest = 0;
    int partsAtFurthest = 0;
    // Records the highest value the bar reaches and the bar's maximum at that moment; it is read
    // after the loader ends, before the bar is filled.
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
        if (value > furthest) {
            furthest = value;
            partsAtFurthest = bar->maximum();
        }
    });
    click("RzBitBtn6");
    // The dialog opened once, at the stored path, and the stored path is now the folder the chosen
    // file lies in.
    EXPECT_EQ(dialog_folders, QStringList{QStringLiteral("/nowhere/firmware")});
    EXPECT_EQ(window->rdr()->Setting().FirmwarePath, folder.path());
    EXPECT_EQ(find<QLineEdit>("RzEdit1")->text(), QStringLiteral("kl8.bin"));
    EXPECT_FALSE(find<QLineEdit>("RzEdit2")->text().isEmpty());
    // While the update runs the retry button is shown, and RzToolButton2 and GroupBox1 are
    // disabled.
    EXPECT_FALSE(find<QPushButton>("RzBitBtn2")->isHidden());
    EXPECT_FALSE(enabled("RzToolButton2"));
    EXPECT_FALSE(enabled("GroupBox1"));

    ASSERT_TRUE(wait_for_loader());
    EXPECT_EQ(firmware_log(), UpdateLog);
    // For the 64-byte image the highest value seen during the run is 32 while the maximum is 64.
    EXPECT_EQ(furthest, 32);
    EXPECT_EQ(partsAtFurthest, 64);
    // A finished update leaves the bar full and says so.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->firmware()->Running(); }, LoaderWaitMs));
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(find<QLabel>("RzStatusPane2")->text(), QStringLiteral("Прошивка обновлена"));
    // Taken before reading the boot loader's state, as with the fault change in
    // failed_firmware_steps_say_why.
    auto hold = bus->hold();
    // The loader wrote exactly the bytes of the file, and the reader has left its boot loader.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(boot.image().data()),
                         static_cast<qsizetype>(boot.image().size())),
              image);
    EXPECT_FALSE(boot.in_boot);
}

// The third argument names the instances com and usb.
INSTANTIATE_TEST_SUITE_P(channels, window_firmware, ::testing::Values(channel::com, channel::usb),
                         [](const auto& info) { return info.param == channel::com ? "com" : "usb"; });

// A start that fails, or an image the loader would refuse, says why in the log, starts no
// loader and leaves no file to retry.
TEST_F(window_further, failed_starts_leave_no_file_to_retry) {
    open_window();
    TFirmwareWorkflow* fw = window->firmware();
    int starts = 0;
    // Counts loaders started: a refused file must never reach PrepareBoot.
    fw->PrepareBoot = [&starts](TBoot&) { ++starts; };
    const QString fifo = folder.filePath(QStringLiteral("fifo.bin"));
    // A named pipe exists but is not a regular file, as is the folder itself in the row before.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString notAFile = QStringLiteral("Файл прошивки не является обычным файлом");
    struct row {
        QString file;
        QString line;
    };
    const row rows[] = {
        {QString(), QStringLiteral("Файл прошивки не выбран")},
        {folder.filePath(QStringLiteral("absent.bin")), QStringLiteral("Ошибка открытия файла прошивки")},
        {folder.path(), notAFile},
        {fifo, notAFile},
        {write_image(QStringLiteral("empty.bin"), QByteArray()), QStringLiteral("Файл прошивки пуст")},
        {write_image(QStringLiteral("over.bin"), QByteArray(65536 * 32 + 1, 'x')),
         QStringLiteral("Файл прошивки больше 2097152 байт (65536 блоков по 32 байта)")},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line.toStdString());
        // A good one-byte start first makes LastFwFile non-empty, so each row shows that its
        // failed start clears it; EndLoader stops that loader before the row's start.
        fw->StartFirmwareUpdate(write_image(QStringLiteral("good.bin"), Image(1)));
        fw->EndLoader();
        ASSERT_FALSE(fw->LastFwFile().isEmpty());
        find<QPlainTextEdit>("Memo1")->clear();
        const int startsBefore = starts;
        fw->StartFirmwareUpdate(r.file);
        EXPECT_EQ(firmware_log(), QStringList{r.line});
        EXPECT_EQ(fw->LastFwFile(), QString());
        EXPECT_EQ(starts, startsBefore) << "no loader started";
    }

    // A cancelled dialog changes nothing.
    prepare_firmware(QString());
    find<QPlainTextEdit>("Memo1")->clear();
    click("RzBitBtn6");
    EXPECT_EQ(firmware_log(), QStringList());
}

// The loader has the reader to itself: card reading on the emission page stops and cannot be
// switched on, and reading the configuration (so also picking a device) and the factory reset
// wait, until the loader has ended.
TEST_F(window_further, firmware_update_has_the_reader_to_itself) {
    com_line com(tree);
    // The reader to update sits at address 0 on the COM line.
    pb::answer_as_program_reader(kvsim::peripherals_of(com.bus.attach(0, Identity(16))).boot);
    // Cards are read on a line of their own: the library's USB discovery looks at the machine.
    kvsim::simulated_bus cardBus;
    // A default-identity reader at address 0 on the separate card line.
    cardBus.attach(0);
    kvsim::pty_reader cardLine{cardBus};
    open_window([this](TForm1Env& env) {
        // The window talks through a real reader facade bound to the fake service control, so card
        // search state can be checked through kv().
        env.MakeFacade = [this] { return std::make_unique<TKvReaderBase>(service); };
    });
    click("RadioButton2");
    ASSERT_TRUE(enabled("RzToolButton1"));
    TKvCardProf card;
    card.IsUsed = true;
    window->rdr()->SetProfCard(card);
    TEmissionPage* page = window->emissionPage();
    // Card reading goes over a serial endpoint at the card line's pty path.
    page->EndpointType = ET_SERIAL;
    page->DeviceText = [&cardLine] { return QString::fromStdString(cardLine.path()); };
    auto* reading = page->findChild<QCheckBox*>(QStringLiteral("ToggleSwitch1"));
    reading->click();
    ASSERT_TRUE(reading->isChecked());
    ASSERT_TRUE(window->kv()->CheckStartCardFind());

    prepare_firmware(write_image(QStringLiteral("fw.bin"), Image(64)));
    click("RzBitBtn6");
    // A non-null Boot() means the loader is running, so the checks below see the reader while it
    // is held.
    ASSERT_NE(window->firmware()->Boot(), nullptr);
    EXPECT_FALSE(reading->isChecked());
    EXPECT_FALSE(reading->isEnabled());
    EXPECT_FALSE(window->kv()->CheckStartCardFind());
    EXPECT_FALSE(enabled("RzToolButton1"));
    EXPECT_FALSE(enabled("RzToolButton3"));
    // A new device list, as a reader restarting into its boot loader brings, does not free them.
    window->OnDeviceListChanged({QStringLiteral("USB-RS485 Cable=") + QString::fromStdString(com.port)});
    EXPECT_FALSE(enabled("RzToolButton1"));
    window->ReadConfig();
    // ReadConfig is asked for while the loader holds the reader, and the status bar must not show
    // that reading has started.
    EXPECT_NE(find<QLabel>("RzStatusPane2")->text(), QStringLiteral("Чтение конфигурации..."));

    ASSERT_TRUE(wait_for_loader());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->firmware()->Running(); }, LoaderWaitMs));
    EXPECT_EQ(firmware_log(), UpdateLog);
    // Once the loader has ended the reader is freed: the buttons come back and card reading can be
    // switched on again.
    EXPECT_TRUE(enabled("RzToolButton1"));
    EXPECT_TRUE(enabled("RzToolButton3"));
    EXPECT_TRUE(reading->isEnabled());
    reading->click();
    EXPECT_TRUE(reading->isChecked());
    EXPECT_TRUE(window->kv()->CheckStartCardFind());
}

TEST_F(window_further, retry_after_the_file_was_deleted) {
    com_line com(tree);
    pb::answer_as_program_reader(kvsim::peripherals_of(com.bus.attach(0, Identity(16))).boot);
    open_window();
    click("RadioButton2");
    // A 40-byte image, not a whole number of 32-byte blocks.
    const QString file = write_image(QStringLiteral("fw.bin"), Image(40));
    prepare_firmware(file);
    click("RzBitBtn6");
    ASSERT_TRUE(wait_for_loader());
    ASSERT_EQ(firmware_log().last(), UpdateLog.last());

    // The retry runs the same file again while it is there.
    click("RzBitBtn2");
    // The retry reuses the file stored by the first update.
    EXPECT_EQ(window->firmware()->LastFwFile(), file);
    ASSERT_TRUE(wait_for_loader());
    EXPECT_EQ(firmware_log().last(), UpdateLog.last());

    ASSERT_TRUE(QFile::remove(file));
    click("RzBitBtn2");
    // With the file gone the retry starts nothing, logs why, and hides the retry button.
    EXPECT_EQ(firmware_log().last(), QStringLiteral("Отсутствует файл прошивки"));
    EXPECT_TRUE(find<QPushButton>("RzBitBtn2")->isHidden());
}

// A running update has the reader and its line to itself until it ends: nothing restarts it
// from block 0, nothing changes the line under it, and closing the window asks and never cuts it.
TEST_F(window_further, running_update_is_neither_restarted_nor_cut_by_the_window) {
    com_line com(tree);
    pb::answer_as_program_reader(kvsim::peripherals_of(com.bus.attach(0, Identity(16))).boot);
    open_window();
    click("RadioButton2");
    window->show();
    prepare_firmware(write_image(QStringLiteral("fw.bin"), Image(64)));
    // The loader waits in its switch to the boot loader until it is told to stop.
    window->firmware()->PrepareBoot = [](TBoot& boot) {
        boot.Waits() = {20, 10, 10, 5, 300};
        boot.Waits().RestartMs = 600000;
    };
    click("RzBitBtn6");
    // A QPointer becomes null if the loader object is deleted, so the comparisons below cannot
    // read a dangling pointer.
    QPointer<TBoot> boot = window->firmware()->Boot();
    ASSERT_NE(boot, nullptr);
    // Waiting for the first log line means the loader has really started before the controls are
    // checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return firmware_log().contains(QStringLiteral("Переход в Boot")); }));

    for (const char* name : {"RzBitBtn2", "RzBitBtn6", "RzToolButton1", "RzToolButton2", "RzToolButton3",
                             "RadioButton1", "RadioButton2", "RadioButton3", "RzComboBox1", "SpinEdit13"})
        EXPECT_FALSE(enabled(name)) << name;
    // Clicking a disabled button does nothing in Qt, so these clicks show that neither a retry nor
    // a switch to another channel gets through.
    click("RzBitBtn2");
    click("RadioButton1");
    // Still the same loader, not finished and not replaced, and the line is still COM.
    EXPECT_EQ(window->firmware()->Boot(), boot.data());
    EXPECT_FALSE(boot->Finished());
    EXPECT_EQ(window->rdr()->ConType(), TConType::CtCom);

    modal_box_catcher boxes;
    // Closing while the update runs is refused; exactly one question box is shown and the window
    // stays up.
    EXPECT_FALSE(window->close());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Question);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(boot->Finished());

    // Agreed: the window waits for the update's end, then closes by itself.
    boxes.answer_questions(QMessageBox::Yes);
    // After a Yes the close is still refused while the loader runs; the window closes by itself
    // once it ends.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(boot->Finished());
    boot->Terminate(); // the update ends (here: stopped from outside the window)
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, LoaderWaitMs));
    // Once the update has ended the retry button is enabled again.
    EXPECT_TRUE(enabled("RzBitBtn2"));
}

// A failed step of the loader says why and what to check, in the log and the status bar.
TEST_F(window_further, failed_firmware_steps_say_why) {
    struct row {
        channel via;
        QString reason;
    };
    const row rows[] = {
        {channel::com, QStringLiteral("считыватель не отвечает. Проверьте адрес на линии RS-485, питание и "
                                      "подключение считывателя")},
        {channel::usb,
         QStringLiteral("порт или устройство не открывается. Проверьте, что устройство подключено "
                        "и порт не занят другой программой")},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.via == channel::com ? "silent reader on the line" : "no USB reader");
        // Each row builds its own tree and lines so nothing from a previous row remains.
        communication::testing::fake_device_tree rowTree;
        std::unique_ptr<com_line> com;
        if (r.via == channel::com) {
            com = std::make_unique<com_line>(rowTree);
            simulated_reader& reader = com->bus.attach(0, Identity(16));
            // The fault is set while the bus is held.
            auto hold = com->bus.hold();
            reader.faults().silent = true;
        }
        // The USB row attaches no line at all, so its loader cannot open a device.
        open_window();
        if (com)
            click("RadioButton2");
        // An empty file here only installs the short loader waits; the image is passed to
        // StartFirmwareUpdate directly, without the dialog.
        prepare_firmware(QString());
        window->firmware()->StartFirmwareUpdate(write_image(QStringLiteral("fw.bin"), Image(64)));
        ASSERT_TRUE(wait_for_loader());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->firmware()->Running(); }, LoaderWaitMs));
        // On failure the whole log is printed, joined by bars, to show what it said instead.
        EXPECT_TRUE(firmware_log().contains(QStringLiteral("Причина: ") + r.reason))
            << firmware_log().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(find<QLabel>("RzStatusPane2")->text(),
                  QStringLiteral("Ошибка обновления прошивки: ") + r.reason);
        // The window is closed at the end of each row so the next row opens a fresh one.
        window.reset();
    }
}

TEST_F(window_further, face_reader_and_terminal_reboot) {
    face_rig face;
    // Shortens the wait the window uses around restarting the face reader, so the test does not
    // sit in it.
    open_window([](TForm1Env& env) { env.FaceReaderRestartMs = 10; });
    click("RadioButton3");
    // The terminal's own address and the password it was set up with in face_rig.
    find<QLineEdit>("AdvIPEdit1")->setText(face.terminal.address());
    find<QLineEdit>("RzEdit4")->setText(QStringLiteral("40617395"));
    const auto paths = [&face] {
        QStringList out;
        for (const auto& r : face.terminal.requests())
            out << r.path;
        return out;
    };

    click("RzBitBtn7");
    // Starting the face reader first stops card reading and then starts it, with the password sent
    // as the pass parameter.
    EXPECT_EQ(paths(), QStringList({"/device/stopReadCardNo", "/device/startReadCardNo"}));
    EXPECT_TRUE(face.terminal.reading_cards());
    EXPECT_EQ(face.terminal.last_request().param(QStringLiteral("pass")), QStringLiteral("40617395"));

    // A start the terminal refuses is tried once more.
    face.terminal.clear_requests();
    // Only the start request fails, and once, so the window's one retry succeeds.
    face.terminal.set_fault(kvsim::face_fault::internal_error_json,
                            QStringLiteral("/device/startReadCardNo"));
    click("RzBitBtn7");
    EXPECT_EQ(paths(),
              QStringList({"/device/stopReadCardNo", "/device/startReadCardNo", "/device/startReadCardNo"}));

    face.terminal.clear_requests();
    // The reboot button sends a single restart request, and the terminal counts one restart.
    click("RzBitBtn8");
    EXPECT_EQ(face.terminal.restarts(), 1);
    EXPECT_EQ(paths(), QStringList{"/restartDevice"});
}

TEST_F(window_further, profile_editor_refreshes_the_profile_list_on_close) {
    open_window();
    auto* grid = find<QTableWidget>("StringGrid2");
    // The profiles are edited once a reader's settings are in the window.
    window->LockContr(true, false);
    window->LoadGrid();
    // One row before any profile is switched on.
    ASSERT_EQ(grid->rowCount(), 1);
    for (const char* button : {"SaveButton", "CancelButton"}) {
        SCOPED_TRACE(button);
        // The editor opens modally when RzBitBtn1 is clicked, so its answer is queued to run
        // inside the editor's own event loop.
        QTimer::singleShot(0, window->form2(), [this, button] {
            TForm2* form = window->form2();
            form->findChild<QCheckBox*>(QStringLiteral("PayUsed"))->setChecked(true);
            form->findChild<QCheckBox*>(QStringLiteral("CardUsed"))->setChecked(true);
            form->findChild<QPushButton*>(QLatin1String(button))->click();
        });
        click("RzBitBtn1");
        const bool saved = std::string(button) == "SaveButton";
        EXPECT_EQ(window->rdr()->ProfPay().IsUsed, saved);
        // Saving adds a row for each of the two profiles switched on; cancelling keeps the single
        // row.
        EXPECT_EQ(grid->rowCount(), saved ? 3 : 1);
        if (saved) {
            EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("Apple\\Google Pay"));
            EXPECT_EQ(grid->item(2, 1)->text(), QStringLiteral("Профиль карты"));
            EXPECT_TRUE(window->grab().save(QStringLiteral(KV_SHELL_SCREENSHOT_DIR "/window_profiles.png")));
            // The profiles are switched off again and the grid reloaded, so the Cancel row starts
            // from the same single row.
            window->rdr()->SetProfPay({});
            window->rdr()->SetProfCard({});
            window->LoadGrid();
        }
    }
}

TEST_F(window_further, emission_tab_only_for_the_two_kl8_models_over_usb) {
    struct row {
        std::uint8_t deviceType;
        channel over;
        bool shown;
    };
    const row rows[] = {
        {16, channel::usb, true},  {17, channel::usb, true},  {15, channel::usb, false},
        {20, channel::usb, false}, {16, channel::com, false}, {17, channel::com, false},
    };
    // The service is set to NotInstalled for every row.
    service->set_state(TServiceState::NotInstalled);
    for (const row& r : rows) {
        SCOPED_TRACE(int(r.deviceType));
        SCOPED_TRACE(r.over == channel::com ? "com" : "usb");
        // Each row uses a fresh tree and one line only, over COM or USB, with a reader of the
        // row's device type.
        communication::testing::fake_device_tree rowTree;
        std::unique_ptr<com_line> com;
        std::unique_ptr<usb_line> usb;
        if (r.over == channel::com) {
            com = std::make_unique<com_line>(rowTree);
            com->bus.attach(0, Identity(r.deviceType));
        } else {
            usb = std::make_unique<usb_line>(rowTree);
            usb->bus.attach(0, Identity(r.deviceType));
        }
        open_window();
        if (r.over == channel::com)
            click("RadioButton2");
        // A 300 ms HID read wait for the reader the click below reaches.
        window->rdr()->Waits().HidReadMs = 300;
        click("RzToolButton1");
        auto* pages = find<QTabWidget>("RzPageControl1");
        EXPECT_EQ(pages->isTabVisible(3), r.shown);
        // Tab 3 holds the window's emission page whether or not the tab is shown.
        EXPECT_EQ(pages->widget(3)->findChild<TEmissionPage*>(), window->emissionPage());
        // One screenshot, for type 17, with the emission tab brought forward.
        if (r.shown && r.deviceType == 17) {
            pages->setCurrentIndex(3);
            EXPECT_TRUE(
                window->grab().save(QStringLiteral(KV_SHELL_SCREENSHOT_DIR "/window_emission_tab.png")));
        }
        // A fresh window for each row, so the tab's visibility comes only from that row's reader.
        window.reset();
    }
}

} // namespace
