// The window's workflows against simulated readers: over an RS-485 line on a pseudo-terminal,
// over USB behind a fake hidraw node, and through a simulated face terminal.
#include "modal_box_catcher.h"
#include "window_fixture.h"

#include "KvRdrSettings.h"
#include "KvReaderApiBase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using kvsim::settings_memory;
using kvsim::simulated_bus;
using kvsim::simulated_reader;

// The whole text of the box the window shows when a USB read meets a running, paused or starting
// service; it is compared in full, so any change to the window's wording must be made here too.
const QString ServiceBoxText = QStringLiteral("Обнаружен работающий сервис KelvantoWorkstationService.\nДля "
                                              "корректной работы его необходимо остановить");

// A settings block with a known Wiegand format, keypad and controller settings.
Bytes SampleSettings(const settings_memory& memory) {
    // Starts from what block 0 already holds, so every field not set below, and any bytes past the
    // record, keep the stored values; block 0 must hold at least a whole record for the copies
    // below.
    Bytes record = memory.stored(0);
    TKvRdrSettings settings;
    // The record is copied into a TKvRdrSettings so that KvSettingSet can reach its fields by
    // name, and is copied back over the block's first bytes at the end.
    std::memcpy(&settings.KvRdrConfig, record.data(), sizeof settings.KvRdrConfig);
    // Address 0 matches the bus address these tests attach the reader at.
    KvSettingSet(settings.KvRdrConfig, KvSetting("Addr"), 0);
    // W34 is what the read test expects to see as index 2 of ComboBox14.
    KvSettingSet(settings.KvRdrConfig, KvSetting("WigType"), static_cast<unsigned>(TKvWigType::W34));
    // 7 and 12 come back after a read as the values of SpinEdit4 and SpinEdit1.
    KvSettingSet(settings.KvRdrConfig, KvSetting("KBTimeOut"), 7);
    KvSettingSet(settings.KvRdrConfig, KvSetting("LockTime"), 12);
    // These two masks are shown by CheckBox4 (checked) and CheckBox7 (unchecked); writing flips
    // CheckBox7 and leaves CheckBox4 as it was.
    KvSettingSet(settings.KvRdrConfig, KvSetting("CardMask_Em"), true);
    KvSettingSet(settings.KvRdrConfig, KvSetting("CardMask_Mf"), false);
    // After a read, Edit1 shows this code as 000000000000A1B2, so the field is padded on the left
    // to 16 hex digits.
    settings.KvRdrConfig.SpecCodes.Temic = TKvReaderConfig::HexCodeStringToTbuf(QStringLiteral("A1B2"));
    std::memcpy(record.data(), &settings.KvRdrConfig, sizeof settings.KvRdrConfig);
    return record;
}

// Decodes the record a write left in block 0, so tests check the reader's memory and not the
// window's own copy.
TKvRdrSettings Decoded(const settings_memory& memory) {
    TKvRdrSettings settings;
    std::memcpy(&settings.KvRdrConfig, memory.stored(0).data(), sizeof settings.KvRdrConfig);
    return settings;
}

// Reads the simulated reader's request log under the bus hold, as every other look at the
// simulated state in these tests does; a count of 0 proves no request reached that reader.
std::size_t RequestCount(simulated_bus& bus, simulated_reader& reader) {
    auto hold = bus.hold();
    return reader.state().requests.size();
}

// The start of the status of a read that failed for the reason `why`; what to check follows.
QString ReadFailure(const QString& why) {
    // Only the start of the status is fixed; the rest names what to check. That is why callers
    // compare with startsWith.
    return QStringLiteral("Ошибка чтения конфигурации: ") + why + QStringLiteral(". ");
}

// One snapshot of the status pane, taken while an operation runs.
struct pane_seen {
    QString text;
    QColor colour;
};

// Adds to the window fixture helpers for the status pane and a recorder of the pane at each
// progress step.
class window_workflow : public window_test {
protected:
    QString Pane2() const { return find<QLabel>("RzStatusPane2")->text(); }
    // The status colour sits in the WindowText role: blue while working, green after success and
    // red after a failure, as the tests below check.
    QColor Pane2Colour() const {
        return find<QLabel>("RzStatusPane2")->palette().color(QPalette::WindowText);
    }
    // Records the status pane at every progress step of the next operations.
    void WatchProgress() {
        // The steps come from the device thread; the pane is looked at on the window's own.
        window->rdr()->SetSetPrgProc(
            [this, forward = window->rdr()->SetPrgProc()](std::int64_t cnt, std::int64_t total) {
                // The snapshot is posted to the window's event loop, so it shows what the pane
                // reads when that loop runs next, not at the exact moment of the step.
                QMetaObject::invokeMethod(
                    window.get(),
                    [this] {
                        seen.push_back({Pane2(), Pane2Colour()});
                    },
                    Qt::QueuedConnection);
                // Passes each step on to the handler the window had set, captured when the
                // recorder was installed; without this the window's own progress display would not
                // be fed.
                forward(cnt, total);
            });
    }
    void Click(const char* name) { find<QAbstractButton>(name)->click(); }
    // Opens the window and reads the settings through the face terminal of `face`.
    void ReadThroughTerminal(face_rig& face) {
        // Callers wrap this in ASSERT_NO_FATAL_FAILURE, because the ASSERT below only ends this
        // helper, not the test.
        open_window();
        // RadioButton3 selects the face terminal; the terminal is reached at the address typed
        // into AdvIPEdit1.
        Click("RadioButton3");
        find<QLineEdit>("AdvIPEdit1")->setText(face.terminal.address());
        Click("RzToolButton1");
        ASSERT_EQ(Pane2(), QStringLiteral("Конфигурация считана"));
    }
    // A silent reader answers nothing; the flag is set under the face bus's hold like any other
    // change to simulated state.
    static void SetSilent(face_rig& face, simulated_reader& reader, bool silent) {
        const auto hold = face.bus.hold();
        reader.faults().silent = silent;
    }

    // Filled by WatchProgress; tests clear it between operations so it holds the steps of one
    // operation only.
    std::vector<pane_seen> seen;
};

// The colours the pane is compared against, one for each status kind.
const QColor Blue(0, 0, 255);
const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);

TEST_F(window_workflow, Rs485ReadEditAndWriteEndToEnd) {
    com_line line(tree);
    simulated_reader& reader = line.bus.attach(0, Identity());
    // Stored before the window opens, so the first read meets known values.
    EXPECT_TRUE(reader.state().settings.store(0, SampleSettings(reader.state().settings)));
    // Here the running service does not block the line read, unlike the USB read refused in
    // usb_read_while_service.
    service->set_state(TServiceState::Running); // only USB is kept from a running service
    open_window();

    // RadioButton2 selects the RS-485 line: the line address spin becomes usable and the terminal
    // address field does not.
    Click("RadioButton2");
    EXPECT_TRUE(enabled("SpinEdit13"));
    EXPECT_FALSE(enabled("AdvIPEdit1"));
    auto* selector = find<QComboBox>("RzComboBox1");
    ASSERT_EQ(selector->count(), 1);
    // An adapter is listed by its description followed by its port in parentheses.
    EXPECT_EQ(selector->itemText(0),
              QStringLiteral("FTDI USB-RS485 Cable (%1)").arg(QString::fromStdString(line.port)));
    // Choosing the line kind opens the only listed port at once; hidSerial then holds that port.
    EXPECT_EQ(window->rdr()->hidSerial(), QString::fromStdString(line.port));
    EXPECT_TRUE(enabled("RzToolButton1"));
    EXPECT_FALSE(enabled("RzToolButton2")); // nothing read yet

    // Installed before the click so that the first progress step of the read is captured.
    WatchProgress();
    Click("RzToolButton1");
    ASSERT_EQ(Pane2(), QStringLiteral("Конфигурация считана"));
    EXPECT_EQ(Pane2Colour(), Green);
    ASSERT_FALSE(seen.empty());
    // The first step seen shows the working status in blue, before the final green one.
    EXPECT_EQ(seen.front().text, QStringLiteral("Чтение конфигурации..."));
    EXPECT_EQ(seen.front().colour, Blue);
    EXPECT_EQ(find<QLabel>("RzStatusPane1")->text(),
              QStringLiteral("[0A-1B-2C-3D] KL-36 Multi | fw:3.14 hw:2"));
    EXPECT_EQ(find<QComboBox>("ComboBox14")->currentIndex(), 2);
    EXPECT_EQ(find<QSpinBox>("SpinEdit4")->value(), 7);
    EXPECT_EQ(find<QSpinBox>("SpinEdit1")->value(), 12);
    EXPECT_TRUE(find<QCheckBox>("CheckBox4")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("CheckBox7")->isChecked());
    EXPECT_EQ(find<QLineEdit>("Edit1")->text(), QStringLiteral("000000000000A1B2"));
    // Column 1 of the profile grid shows what was read: for this reader rows 0 and 11 are marked
    // and row 1 is blank.
    auto* grid = find<QTableWidget>("StringGrid1");
    ASSERT_EQ(grid->rowCount(), 20);
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("+"));
    EXPECT_EQ(grid->item(1, 1)->text(), QString());
    EXPECT_EQ(grid->item(11, 1)->text(), QStringLiteral("+"));
    EXPECT_TRUE(enabled("RzToolButton2"));
    for (const char* group : {"GroupBox1", "GroupBox2", "GroupBox3", "GroupBox4", "GroupBox5", "GroupBox7"})
        EXPECT_TRUE(enabled(group)) << group;
    // Page 3 stays hidden for this reader; the KL8 test below shows it for Identity(16).
    EXPECT_FALSE(find<QTabWidget>("RzPageControl1")->isTabVisible(3));

    // The window is shown so that grab draws it; the image is saved into KV_SHELL_SCREENSHOT_DIR
    // and the test fails if that folder cannot be written.
    window->show();
    const QImage shot = window->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QStringLiteral(KV_SHELL_SCREENSHOT_DIR "/main_window_after_read.png")));

    // Four edits, each checked after the write: index 0 becomes W26, CheckBox7 sets CardMask_Mf,
    // 30 becomes LockTime and 0102 becomes the special code.
    find<QComboBox>("ComboBox14")->setCurrentIndex(0);
    find<QCheckBox>("CheckBox7")->setChecked(true);
    find<QSpinBox>("SpinEdit1")->setValue(30);
    find<QLineEdit>("Edit1")->setText(QStringLiteral("0102"));
    // Only the write's steps are kept, so the check below shows that the write reported progress.
    seen.clear();
    Click("RzToolButton2");
    ASSERT_EQ(Pane2(), QStringLiteral("Конфигурация записана"));
    EXPECT_EQ(Pane2Colour(), Green);
    ASSERT_FALSE(seen.empty());
    // The write locks the controls before its first step; the pane is cleared with them.
    EXPECT_EQ(find<QLabel>("RzStatusPane1")->text(), QString());

    const TKvRdrSettings written = Decoded(reader.state().settings);
    EXPECT_EQ(static_cast<TKvWigType>(KvSettingGet(written.KvRdrConfig, KvSetting("WigType"))),
              TKvWigType::W26);
    EXPECT_TRUE(static_cast<bool>(KvSettingGet(written.KvRdrConfig, KvSetting("CardMask_Mf"))));
    EXPECT_TRUE(static_cast<bool>(KvSettingGet(written.KvRdrConfig, KvSetting("CardMask_Em"))));
    EXPECT_EQ(static_cast<std::uint8_t>(KvSettingGet(written.KvRdrConfig, KvSetting("LockTime"))), 30);
    // KBTimeOut was not edited and comes back as read: 7.
    EXPECT_EQ(static_cast<std::uint8_t>(KvSettingGet(written.KvRdrConfig, KvSetting("KBTimeOut"))), 7);
    EXPECT_EQ(written.KvRdrConfig.SpecCodes.Temic,
              TKvReaderConfig::HexCodeStringToTbuf(QStringLiteral("0102")));
    // An ordinary write marks DefSettiing with 1.
    EXPECT_EQ(static_cast<std::uint8_t>(KvSettingGet(written.KvRdrConfig, KvSetting("DefSettiing"))), 1);
    // Over a line the controls stay locked until the next read.
    EXPECT_FALSE(enabled("RzToolButton2"));
    EXPECT_FALSE(enabled("GroupBox3"));
}

// The reader's own address 5 is written; afterwards the window moves its line address to 3, in the
// spin and in the link alike, so that the next read goes to 3.
TEST_F(window_workflow, WritingAnAddressOutsideTheLineRangeMovesTheLineAddress) {
    com_line line(tree);
    line.bus.attach(0, Identity());
    open_window();
    Click("RadioButton2");
    Click("RzToolButton1");
    ASSERT_EQ(Pane2(), QStringLiteral("Конфигурация считана"));
    ASSERT_EQ(find<QSpinBox>("SpinEdit13")->value(), 0);

    find<QSpinBox>("SpinEdit8")->setValue(5);
    Click("RzToolButton2");
    ASSERT_EQ(Pane2(), QStringLiteral("Конфигурация записана"));
    EXPECT_EQ(find<QSpinBox>("SpinEdit13")->value(), 3);
    EXPECT_EQ(window->rdr()->ComAdr(), 3);
}

// A reader at address 2 answers only when the line address is 2.
TEST_F(window_workflow, LineAddressReachesTheLink) {
    com_line line(tree);
    line.bus.attach(2, Identity());
    open_window();
    Click("RadioButton2");
    // Setting the spin reaches the link at once, before any read.
    find<QSpinBox>("SpinEdit13")->setValue(2);
    EXPECT_EQ(window->rdr()->ComAdr(), 2);
    Click("RzToolButton1");
    EXPECT_EQ(Pane2(), QStringLiteral("Конфигурация считана"));

    // No reader sits at 1, so the read fails with the no-answer reason and the pane turns red.
    find<QSpinBox>("SpinEdit13")->setValue(1);
    Click("RzToolButton1");
    EXPECT_TRUE(Pane2().startsWith(ReadFailure(QStringLiteral("считыватель не отвечает"))))
        << Pane2().toStdString();
    EXPECT_EQ(Pane2Colour(), Red);
}

// Writing is allowed only while the window holds a full read from the selected reader.
TEST_F(window_workflow, WritingNeedsSettingsReadFromTheSelectedReader) {
    com_line line(tree);
    simulated_reader& reader = line.bus.attach(0, Identity());
    open_window();
    Click("RadioButton2");
    EXPECT_FALSE(enabled("RzToolButton2"));
    Click("RzToolButton1");
    ASSERT_EQ(Pane2(), QStringLiteral("Конфигурация считана"));
    EXPECT_TRUE(enabled("RzToolButton2"));

    {
        auto hold = line.bus.hold();
        // From here on the reader answers nothing, so the next read fails partway.
        reader.faults().silent = true;
    }
    Click("RzToolButton1");
    EXPECT_TRUE(Pane2().startsWith(ReadFailure(QStringLiteral("считыватель не отвечает"))))
        << Pane2().toStdString();
    // What the window holds may be half read: it is not written back.
    EXPECT_FALSE(enabled("RzToolButton2"));
    // Enumerating again makes reading possible but does not bring writing back; only a successful
    // read does.
    window->rdr()->EnumurateDev();
    EXPECT_TRUE(enabled("RzToolButton1"));
    EXPECT_FALSE(enabled("RzToolButton2"));
}

TEST_F(window_workflow, FaceTerminalReadWriteAndFactoryResetEndToEnd) {
    face_rig face;
    simulated_reader& reader = face.bus.attach(0, Identity());
    EXPECT_TRUE(reader.state().settings.store(0, SampleSettings(reader.state().settings)));
    // A running service does not stop the terminal path.
    service->set_state(TServiceState::Running);
    open_window();

    // The terminal kind enables its address, password and buttons and disables the line address
    // and RzGroup4; the device selector stays empty.
    Click("RadioButton3");
    for (const char* name : {"AdvIPEdit1", "RzEdit4", "RzBitBtn7", "RzBitBtn8", "RzToolButton1"})
        EXPECT_TRUE(enabled(name)) << name;
    EXPECT_FALSE(enabled("SpinEdit13"));
    EXPECT_FALSE(enabled("RzGroup4"));
    EXPECT_EQ(find<QComboBox>("RzComboBox1")->count(), 0);
    find<QLineEdit>("AdvIPEdit1")->setText(face.terminal.address());
    // RzEdit4 holds what the window saves as FxPass when it closes (see the closing test).
    find<QLineEdit>("RzEdit4")->setText(QStringLiteral("40617395"));

    Click("RzToolButton1");
    ASSERT_EQ(Pane2(), QStringLiteral("Конфигурация считана"));
    EXPECT_EQ(find<QComboBox>("ComboBox14")->currentIndex(), 2);
    // ComboBox13 cannot be edited when reading through the terminal.
    EXPECT_FALSE(find<QWidget>("ComboBox13")->isEnabled());
    // After a read the terminal is left reading cards again.
    EXPECT_TRUE(face.terminal.reading_cards());

    find<QSpinBox>("SpinEdit1")->setValue(44);
    Click("RzToolButton2");
    ASSERT_EQ(Pane2(), QStringLiteral("Конфигурация записана"));
    EXPECT_EQ(KvSettingGet(Decoded(reader.state().settings).KvRdrConfig, KvSetting("LockTime")), 44u);
    // For a terminal the controls come back after the write.
    EXPECT_TRUE(enabled("RzToolButton2"));
    EXPECT_TRUE(enabled("GroupBox3"));

    // The reset asks a question first; the catcher answers it with Yes.
    modal_box_catcher boxes;
    boxes.answer_questions(QMessageBox::Yes);
    // RzToolButton3 resets the reader to its factory state; it reports success with the same
    // status as a write.
    Click("RzToolButton3");
    ASSERT_EQ(Pane2(), QStringLiteral("Конфигурация записана"));
    // After the reset, byte 3 of block 0 is 0 and every byte of the profile block is 0.
    EXPECT_EQ(reader.state().settings.stored(0)[3], 0);
    EXPECT_EQ(reader.state().settings.stored(1), Bytes(reader.state().settings.stored(1).size(), 0));

    // Until the next read, a plain write resets the reader again.
    EXPECT_TRUE(reader.state().settings.store(0, SampleSettings(reader.state().settings)));
    // 160 bytes of 0x11 fill the profile block, so the zeros checked next can only come from the
    // write.
    EXPECT_TRUE(reader.state().settings.store(1, Bytes(160, 0x11)));
    Click("RzToolButton2");
    ASSERT_EQ(Pane2(), QStringLiteral("Конфигурация записана"));
    EXPECT_EQ(reader.state().settings.stored(0)[3], 0);
    EXPECT_EQ(reader.state().settings.stored(1)[0], 0);

    // A fresh read ends the reset mode: the next write puts 1 into byte 3 again.
    Click("RzToolButton1");
    Click("RzToolButton2");
    EXPECT_EQ(reader.state().settings.stored(0)[3], 1);
}

TEST_F(window_workflow, FailedTerminalWriteRestartsTheTerminal) {
    face_rig face;
    simulated_reader& reader = face.bus.attach(0, Identity());
    ASSERT_NO_FATAL_FAILURE(ReadThroughTerminal(face));

    // The reader goes silent only after the read, so the write is the step that fails.
    SetSilent(face, reader, true);
    const int restarts = face.terminal.restarts();
    modal_box_catcher boxes;
    Click("RzToolButton2");
    EXPECT_TRUE(Pane2().startsWith(QStringLiteral("Ошибка записи конфигурации: "))) << Pane2().toStdString();
    EXPECT_EQ(Pane2Colour(), Red);
    // A failed write restarts the terminal exactly once.
    EXPECT_EQ(face.terminal.restarts(), restarts + 1);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    // The box tells of the restart and only informs; nothing is asked.
    EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Information);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Ошибка записи конфигурации. Терминал перезагружен"));
    // After a terminal failure the controls stay usable, unlike a failed write over a line.
    EXPECT_TRUE(enabled("RzToolButton2"));
}

// Repeats one test for each service state that blocks a USB read.
class usb_read_while_service : public window_workflow, public ::testing::WithParamInterface<TServiceState> {};

TEST_P(usb_read_while_service, IsRefusedWithTheServiceBox) {
    usb_line usb(tree);
    simulated_reader& reader = usb.bus.attach(0, Identity());
    service->set_state(GetParam());
    open_window();
    // On opening, the window picks the only USB node.
    ASSERT_EQ(window->rdr()->hidSerial(), QString::fromStdString(usb.path));

    modal_box_catcher boxes;
    Click("RzToolButton1");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.boxes()[0].text, ServiceBoxText);
    // The box is bold and has only an OK button.
    EXPECT_EQ(boxes.boxes()[0].buttons, QStringList{QStringLiteral("OK")});
    EXPECT_TRUE(boxes.boxes()[0].bold);
    // The refusal leaves the status pane empty, sends no request to the reader and shows the
    // service state in RzEdit3.
    EXPECT_EQ(Pane2(), QString());
    EXPECT_EQ(RequestCount(usb.bus, reader), 0u);
    EXPECT_EQ(find<QLineEdit>("RzEdit3")->text(), ServiceStateText(GetParam()));
}

// Each state gets a readable test name; the default branch covers StartPending, the only other
// value listed.
INSTANTIATE_TEST_SUITE_P(RunningStates, usb_read_while_service,
                         ::testing::Values(TServiceState::Running, TServiceState::Paused,
                                           TServiceState::StartPending),
                         [](const ::testing::TestParamInfo<TServiceState>& info) {
                             switch (info.param) {
                             case TServiceState::Running:
                                 return std::string("Running");
                             case TServiceState::Paused:
                                 return std::string("Paused");
                             default:
                                 return std::string("StartPending");
                             }
                         });

// Identity(16) is a reader that emits cards: its read shows page 3 and hides page 2.
TEST_F(window_workflow, UsbReadAndWriteWithTheServiceStoppedShowsTheEmissionPageForKl8) {
    usb_line usb(tree);
    usb.bus.attach(0, Identity(16));
    // With no service installed, USB reads are not refused.
    service->set_state(TServiceState::NotInstalled);
    open_window();
    window->rdr()->Waits().HidReadMs = 300;
    Click("RzToolButton1");
    ASSERT_EQ(Pane2(), QStringLiteral("Конфигурация считана"));
    EXPECT_TRUE(find<QTabWidget>("RzPageControl1")->isTabVisible(3));
    EXPECT_FALSE(find<QTabWidget>("RzPageControl1")->isTabVisible(2));

    // Index 2 of ComboBox2 is written as the door mode Block.
    find<QComboBox>("ComboBox2")->setCurrentIndex(2);
    Click("RzToolButton2");
    ASSERT_EQ(Pane2(), QStringLiteral("Конфигурация записана"));
    EXPECT_EQ(KvSettingGet(Decoded(usb.bus.reader(0).state().settings).KvRdrConfig, KvSetting("DoorMode")),
              static_cast<unsigned>(TKvDoorMode::Block));
    // A read hides the page again until the reader proves to be one that emits cards.
    usb.bus.attach(0, Identity(15));
    // The reader now has Identity(15), so this read hides page 3 again.
    Click("RzToolButton1");
    ASSERT_EQ(Pane2(), QStringLiteral("Конфигурация считана"));
    EXPECT_FALSE(find<QTabWidget>("RzPageControl1")->isTabVisible(3));
}

TEST_F(window_workflow, NoReaderAttachedLocksReadingAndEditing) {
    open_window();
    // The same locks hold for USB and for the line when nothing is attached; only GroupBox10 stays
    // usable.
    for (TConType kind : {TConType::CtUsb, TConType::CtCom}) {
        Click(kind == TConType::CtUsb ? "RadioButton1" : "RadioButton2");
        EXPECT_EQ(find<QComboBox>("RzComboBox1")->count(), 0);
        for (const char* name :
             {"RzToolButton1", "RzToolButton2", "RzToolButton3", "RzBitBtn6", "GroupBox1", "GroupBox2",
              "GroupBox3", "GroupBox4", "GroupBox5", "GroupBox6", "GroupBox7"})
            EXPECT_FALSE(enabled(name)) << name;
        EXPECT_TRUE(enabled("GroupBox10"));
    }
}

// The window keeps the node last chosen (lastHidSerial); this checks what happens once that node
// has gone.
TEST_F(window_workflow, RememberedDeviceGoneAfterReEnumeration) {
    auto before = std::make_unique<communication::testing::fake_device_tree>();
    communication::testing::fake_hid_node node;
    node.serial = "AB12";
    before->add_hidraw(node);
    node.serial = "CD34";
    // Only the second node's path is kept; it is what the window must remember after choosing it.
    const QString second = QString::fromStdString(before->add_hidraw(node));
    open_window();
    auto* selector = find<QComboBox>("RzComboBox1");
    ASSERT_EQ(selector->count(), 2);
    EXPECT_EQ(selector->currentIndex(), 0);

    // Activating an entry reads at once; the read fails, yet the choice is still remembered.
    emit selector->activated(1); // choosing reads; this node answers nothing
    EXPECT_TRUE(Pane2().startsWith(QStringLiteral("Ошибка чтения конфигурации: "))) << Pane2().toStdString();
    EXPECT_EQ(Pane2Colour(), Red);
    EXPECT_EQ(window->lastHidSerial(), second);

    // Destroying the tree takes both nodes away; the new tree has a single node with another
    // serial.
    before.reset();
    communication::testing::fake_device_tree after;
    node.serial = "EF56";
    const QString other = QString::fromStdString(after.add_hidraw(node));
    // The first enumeration after that lists the new node but selects nothing and forgets the
    // remembered node and the open device.
    window->rdr()->EnumurateDev();
    ASSERT_EQ(selector->count(), 1);
    EXPECT_EQ(selector->currentIndex(), -1);
    EXPECT_EQ(window->lastHidSerial(), QString());
    EXPECT_EQ(window->rdr()->hidSerial(), QString());

    // A second enumeration, with nothing remembered, selects the first node and opens it.
    window->rdr()->EnumurateDev();
    EXPECT_EQ(selector->currentIndex(), 0);
    EXPECT_EQ(window->lastHidSerial(), other);
    EXPECT_EQ(window->rdr()->hidSerial(), other);
}

TEST_F(window_workflow, TwoAdaptersOfOneKindAreToldApartByTheirPorts) {
    com_line first(tree, "ttyUSB0");
    com_line second(tree, "ttyUSB1");
    open_window();
    Click("RadioButton2");
    auto* selector = find<QComboBox>("RzComboBox1");
    // Two adapters with the same description differ only by the port shown in parentheses.
    ASSERT_EQ(selector->count(), 2);
    EXPECT_NE(selector->itemText(0), selector->itemText(1));
    for (int i = 0; i < 2; ++i) {
        const QString port = selector->itemData(i).toString();
        EXPECT_EQ(selector->itemText(i), QStringLiteral("FTDI USB-RS485 Cable (%1)").arg(port));
    }
    // A description that already names its port is shown as it is.
    window->OnDeviceListChanged({QStringLiteral("USB Serial Port (COM3)=COM3")});
    // An entry of the form description=port whose description already names its port is shown
    // without a second one.
    EXPECT_EQ(selector->itemText(0), QStringLiteral("USB Serial Port (COM3)"));
}

TEST_F(window_workflow, AnEmptySelectorSaysThatNothingIsAttached) {
    // The selector's placeholder follows the connection kind: a USB text, a COM text, and none for
    // the terminal.
    open_window();
    auto* selector = find<QComboBox>("RzComboBox1");
    ASSERT_EQ(selector->count(), 0);
    EXPECT_EQ(selector->placeholderText(), QStringLiteral("Нет подключённых считывателей USB"));
    Click("RadioButton2");
    EXPECT_EQ(selector->placeholderText(), QStringLiteral("Нет COM-портов"));
    Click("RadioButton3");
    EXPECT_EQ(selector->placeholderText(), QString());
    Click("RadioButton1");
    EXPECT_EQ(selector->placeholderText(), QStringLiteral("Нет подключённых считывателей USB"));

    usb_line reader(tree, "AB12");
    // The plugged reader is picked up on its own; the wait allows up to 5000 ms, and the new entry
    // shows its serial.
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->count() == 1; }, 5000));
    EXPECT_EQ(selector->placeholderText(), QString());
    EXPECT_EQ(selector->currentText(), QStringLiteral("AB12"));
}

// Opening the selector lists the nodes again but keeps the open device; only choosing an entry
// reads.
TEST_F(window_workflow, DropDownReListsWithoutReadingAndChoosingReads) {
    usb_line first(tree, "AB12");
    simulated_reader& reader1 = first.bus.attach(0, Identity());
    open_window();
    window->rdr()->Waits().HidReadMs = 300;
    auto* selector = find<QComboBox>("RzComboBox1");
    ASSERT_EQ(selector->count(), 1);

    usb_line second(tree, "CD34");
    simulated_reader& reader2 = second.bus.attach(0, Identity());
    // Showing and hiding the list adds the new node without selecting it, without touching the
    // pane and without any request to either reader.
    selector->showPopup();
    selector->hidePopup();
    ASSERT_EQ(selector->count(), 2);
    EXPECT_EQ(selector->itemText(1), QStringLiteral("CD34"));
    EXPECT_EQ(window->rdr()->hidSerial(), QString::fromStdString(first.path));
    EXPECT_EQ(selector->currentData().toString(), QString::fromStdString(first.path));
    EXPECT_EQ(Pane2(), QString());
    EXPECT_EQ(RequestCount(first.bus, reader1), 0u);
    EXPECT_EQ(RequestCount(second.bus, reader2), 0u);

    // Choosing the second entry opens that node and reads from it alone.
    emit selector->activated(1);
    EXPECT_EQ(window->rdr()->hidSerial(), QString::fromStdString(second.path));
    EXPECT_EQ(Pane2(), QStringLiteral("Конфигурация считана"));
    EXPECT_GT(RequestCount(second.bus, reader2), 0u);
    EXPECT_EQ(RequestCount(first.bus, reader1), 0u);
}

// Plugging and unplugging are seen without any click; each change is waited for for up to 5000 ms.
TEST_F(window_workflow, PluggingAndUnpluggingReListsTheReaders) {
    usb_line first(tree, "AB12");
    open_window();
    auto* selector = find<QComboBox>("RzComboBox1");
    ASSERT_EQ(selector->count(), 1);

    usb_line second(tree, "CD34");
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->count() == 2; }, 5000));
    // A new node keeps the current choice.
    EXPECT_EQ(selector->currentIndex(), 0);
    EXPECT_EQ(window->lastHidSerial(), QString::fromStdString(first.path));
    EXPECT_EQ(window->rdr()->hidSerial(), QString::fromStdString(first.path));
    EXPECT_TRUE(enabled("RzToolButton1"));

    // Unplugging takes the node from sysfs and from /dev.
    const std::string node = std::filesystem::path(first.path).filename().string();
    // Unplugging removes both the sysfs entry and the device node.
    std::filesystem::remove(tree.sys_root() + "/class/hidraw/" + node);
    std::filesystem::remove(first.path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return selector->count() == 1; }, 5000));
    // When the open node goes, nothing is selected and nothing is remembered or open.
    EXPECT_EQ(selector->currentIndex(), -1);
    EXPECT_EQ(window->lastHidSerial(), QString());
    EXPECT_EQ(window->rdr()->hidSerial(), QString());
}

TEST_F(window_workflow, StartUpQueryShowsTheServiceState) {
    service->set_state(TServiceState::Paused);
    open_window();
    auto* state = find<QLineEdit>("RzEdit3");
    // The state is waited for, since it reaches the field some time after opening.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state->text() == QStringLiteral("Пауза"); }, 5000));
}

TEST_F(window_workflow, ClosingSavesTheTerminalAndRestartsAServiceThisWindowStopped) {
    service->set_state(TServiceState::Running);
    open_window();
    // RzBitBtn4 stops the running service, and the window notes that it must start it again.
    Click("RzBitBtn4");
    EXPECT_EQ(service->state(), TServiceState::Stopped);
    EXPECT_TRUE(window->needStartServ());
    EXPECT_EQ(find<QLineEdit>("RzEdit3")->text(), QStringLiteral("Остановлен"));

    find<QLineEdit>("AdvIPEdit1")->setText(QStringLiteral("10.1.2.3"));
    find<QLineEdit>("RzEdit4")->setText(QStringLiteral("1234"));
    // Closing starts the service once and saves the terminal address and password into the
    // configuration under folder.
    window->close();
    EXPECT_EQ(service->starts(), 1);
    EXPECT_EQ(service->state(), TServiceState::Running);
    // A new configuration read from the same folder sees what the close saved.
    TKvReaderConfig saved(folder.path());
    EXPECT_EQ(saved.Setting().FxIp, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(saved.Setting().FxPass, QStringLiteral("1234"));
}

TEST_F(window_workflow, ChangingTheConnectionForgetsTheServiceRestart) {
    service->set_state(TServiceState::Running);
    open_window();
    Click("RzBitBtn4");
    ASSERT_TRUE(window->needStartServ());
    // Changing the connection kind drops the restart, so the close starts nothing.
    Click("RadioButton2");
    EXPECT_FALSE(window->needStartServ());
    window->close();
    EXPECT_EQ(service->starts(), 0);
}

TEST_F(window_workflow, EveryConnectionKindGetsAFreshFacade) {
    // Each facade made here is a fresh TKvReaderBase, so releasing and replacing it can be
    // observed.
    open_window([](TForm1Env& env) {
        env.MakeFacade = [] { return std::make_unique<TKvReaderBase>(CurrentServiceControl()); };
    });
    // The order starts away from the kind the window opens with, so each click really changes the
    // kind.
    for (const char* radio : {"RadioButton2", "RadioButton3", "RadioButton1"}) {
        SCOPED_TRACE(radio);
        TKvReaderBase* before = window->kv();
        ASSERT_NE(before, nullptr);
        bool released = false;
        // Each change of kind must destroy the facade it replaces.
        QObject::connect(before, &QObject::destroyed, [&] { released = true; });
        Click(radio);
        EXPECT_TRUE(released);
        ASSERT_NE(window->kv(), nullptr);
        // A new facade starts with IgnoreNoCardEvent off.
        EXPECT_FALSE(window->kv()->IgnoreNoCardEvent());
    }
}

// A workflow keeps the window to itself while it waits in a nested event loop (a device wait, the
// service's settling time, a message box): a read or a close asked meanwhile is refused. Once the
// workflow is over, however it ended, the window takes requests again.
class window_busy : public window_workflow {
protected:
    // What a re-entry attempt saw: whether it ran, whether the read did anything, and whether the
    // close was accepted.
    struct reentry {
        bool tried = false;
        bool read_ran = false;
        bool closed = false;
    };

    // Asks for a read and a close, as a click and the window manager would.
    void Reenter() {
        seen.tried = true;
        const QString pane = Pane2();
        const std::size_t shown = boxes.boxes().size();
        // Calls the read slot directly, as a click would; a read that ran would change the pane or
        // open a box.
        window->ReadConfig();
        seen.read_ran = Pane2() != pane || boxes.boxes().size() != shown;
        // close returns false when the window refuses to close.
        seen.closed = window->close();
    }
    void ExpectRefusedThenFree() {
        // If tried is false, Reenter never ran, so the refusals below would prove nothing.
        EXPECT_TRUE(seen.tried) << "the workflow ran no nested event loop";
        EXPECT_FALSE(seen.read_ran);
        EXPECT_FALSE(seen.closed);
        EXPECT_TRUE(window->isVisible());
        // After the workflow the same read and close succeed, so the window holds no leftover busy
        // state.
        Click("RzToolButton1");
        EXPECT_EQ(Pane2(), QStringLiteral("Конфигурация считана"));
        EXPECT_TRUE(window->close());
    }

    modal_box_catcher boxes;
    reentry seen;
};

// The settle time keeps the service stop waiting 200 ms; the timer fires 20 ms in, inside that
// wait.
TEST_F(window_busy, RefusedWhileTheServiceSettles) {
    com_line line(tree);
    line.bus.attach(0, Identity());
    service->set_state(TServiceState::Running);
    open_window([](TForm1Env& env) { env.ServiceSettleMs = 200; });
    Click("RadioButton2");
    window->show();

    QTimer::singleShot(20, window.get(), [this] { Reenter(); });
    Click("RzBitBtn4");
    EXPECT_EQ(service->state(), TServiceState::Stopped);
    // Stopping the service leaves the status pane empty.
    EXPECT_EQ(Pane2(), QString());
    ExpectRefusedThenFree();
}

TEST_F(window_busy, RefusedWhileTheServiceBoxIsOpenAndFreeAfterTheRefusal) {
    usb_line usb(tree);
    usb.bus.attach(0, Identity());
    service->set_state(TServiceState::Running);
    open_window();
    window->rdr()->Waits().HidReadMs = 300;
    window->show();

    // Reenter runs while the service box is open; the read it asks for must not start a second
    // box.
    boxes.while_next_box([this] { Reenter(); });
    Click("RzToolButton1");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, ServiceBoxText);

    // With the service stopped, the later read in ExpectRefusedThenFree is allowed through.
    service->set_state(TServiceState::Stopped);
    ExpectRefusedThenFree();
}

TEST_F(window_busy, RefusedWhileTheRestartBoxIsOpenAfterAFailedTerminalWrite) {
    face_rig face;
    simulated_reader& reader = face.bus.attach(0, Identity());
    ASSERT_NO_FATAL_FAILURE(ReadThroughTerminal(face));
    window->show();

    SetSilent(face, reader, true);
    // The reader answers again before the re-entry, so a read that was let through would succeed
    // and be seen.
    boxes.while_next_box([&] {
        // A read now would reach the reader.
        SetSilent(face, reader, false);
        Reenter();
    });
    Click("RzToolButton2");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Ошибка записи конфигурации. Терминал перезагружен"));
    // The write's own failure status is kept; the refused read did not replace it.
    EXPECT_TRUE(Pane2().startsWith(QStringLiteral("Ошибка записи конфигурации: "))) << Pane2().toStdString();
    ExpectRefusedThenFree();
}

} // namespace
