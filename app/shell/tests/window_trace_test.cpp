// The window's frame trace switch: on into the file the installer picks, a configuration read
// over the simulated line lands in it, and off again.
#include "window_fixture.h"

#include "FrameTraceSwitch.h"
#include "modal_box_catcher.h"
#include "trace/capture_file.h"
#include "tshark_fields.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileInfo>
#include <QLabel>

namespace {

class window_trace : public window_test {
protected:
    TFrameTraceSwitch& Switch() {
        auto* found = window->findChild<TFrameTraceSwitch*>(QStringLiteral("FrameTraceSwitch"));
        EXPECT_NE(found, nullptr);
        return *found;
    }
    // Presses the tool bar's button, as the installer does.
    void Press() { find<QAbstractButton>("RzToolButton4")->click(); }
    void Read() {
        find<QAbstractButton>("RzToolButton1")->click();
        EXPECT_EQ(find<QLabel>("RzStatusPane2")->text(), QStringLiteral("Конфигурация считана"));
    }
};

TEST_F(window_trace, SwitchedOnAReadIsRecordedAndSwitchedOffNothingMore) {
    com_line line(tree);
    line.bus.attach(0, Identity());
    open_window();
    find<QAbstractButton>("RadioButton2")->click();
    EXPECT_EQ(find<QAbstractButton>("RzToolButton4")->text(), QStringLiteral("Записывать обмен в файл…"));

    const QString capture = folder.filePath("window.pcapng");
    int asked = 0;
    Switch().SetChooser([&](QWidget*) {
        ++asked;
        return capture;
    });
    Press();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Switch().Action()->isChecked());
    EXPECT_EQ(Switch().Path(), capture);
    Read();
    Press();
    EXPECT_FALSE(Switch().Action()->isChecked());
    EXPECT_EQ(kv::trace::active(), nullptr);

    const qint64 written = QFileInfo(capture).size();
    Read();
    EXPECT_EQ(QFileInfo(capture).size(), written) << "a read after switching off is not recorded";

    if (kv::testing::tshark_path().empty())
        GTEST_SKIP() << "tshark is not installed";
    const auto rows = kv::testing::tshark_rows(capture.toStdString(),
                                               {"frame.interface_name", "kvbus.direction", "kvbus.command"});
    // The interface is named by the port as the window opened it.
    const std::string port = window->rdr()->hidSerial().toStdString();
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{port, "to reader", "get_info_ext"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{port, "from reader", "get_info_ext"}));
    EXPECT_TRUE(
        std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r[2] == "read_settings_block"; }));
}

// No file chosen leaves the trace off; a file that cannot be created says why and stays off.
TEST_F(window_trace, NoFileOrAnUnwritableOneLeavesItOff) {
    open_window();
    Switch().SetChooser([](QWidget*) { return QString(); });
    Press();
    EXPECT_FALSE(Switch().Action()->isChecked());
    EXPECT_EQ(kv::trace::active(), nullptr);

    const QString unwritable = folder.filePath("no-such-folder/window.pcapng");
    Switch().SetChooser([&](QWidget*) { return unwritable; });
    modal_box_catcher boxes;
    Press();
    EXPECT_FALSE(Switch().Action()->isChecked());
    EXPECT_EQ(kv::trace::active(), nullptr);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith(QStringLiteral("Не удалось создать файл ") + unwritable))
        << boxes.boxes()[0].text.toStdString();
}

} // namespace
