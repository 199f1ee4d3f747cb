// The main window's controls: names, captions, items, ranges and start-up states.
#include "Unit1.h"

#include "CollapsibleGroup.h"
#include "DeviceComboBox.h"
#include "FrameTraceSwitch.h"
#include "HexCodeEdit.h"
#include "HexSpinBox.h"
#include "WidgetNaming.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Names the label after its buddy plus "Label" (a buddy named "RzEdit1" gives "RzEdit1Label"), so
// the buddy must already carry its object name; the buddy link sends the label's mnemonic focus to
// that control.
QLabel* CaptionFor(const QString& caption, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(buddy->objectName() + QStringLiteral("Label"));
    label->setBuddy(buddy);
    return label;
}

// An IPv4 address, optionally with the port of a terminal behind address translation.
const QString Ipv4Pattern =
    QStringLiteral(R"(((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)\.){3}(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(:\d{1,5})?)");

// A page that scrolls where the window is smaller than the design; it asks for its whole page
// and never squeezes it below that.
class TPageScroll : public QScrollArea {
public:
    // A resizable widget lets the page grow to fill the viewport, and the Minimum policy stops it
    // from shrinking below its own size hint, so the area shows scroll bars instead of squeezing
    // the page.
    TPageScroll(QWidget* page, const char* name) {
        setObjectName(QLatin1String(name));
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        page->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
        setWidget(page);
    }
    // Asks for the page's hint plus the frame on each side of both axes, so BuildUi's sizeHint
    // counts every page at full size.
    QSize sizeHint() const override {
        const int frame = 2 * frameWidth();
        return widget()->sizeHint() + QSize(frame, frame);
    }
};

// Room for the frame a window manager draws around the window.
constexpr QSize FrameAllowance(16, 48);

} // namespace

// Sets the window's size once, after everything is built; FitToScreen later shrinks it to the
// screen if needed.
void TForm1::BuildUi() {
    setWindowTitle(QStringLiteral("KelvantoReaderConfig v.18.0"));
    // Minimise and close only; the size is fixed once laid out.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->addWidget(BuildSideBar());
    layout->addWidget(BuildPages(), 1);
    setCentralWidget(central);
    // The tool bar and status bar must exist before sizeHint is read, or their height would be
    // missing from the design size.
    BuildToolBar();
    BuildStatusBar();
    // Activating now makes sizeHint reflect the finished layout before the window is ever shown.
    layout->activate();
    // The design is never smaller than 1180x720; a hint of 1100x800 gives 1180x800.
    FDesignSize = sizeHint().expandedTo(QSize(1180, 720));
    setFixedSize(FDesignSize);
}

// Shrinks the fixed size to the screen and centres it. With a design of 1180x800, 1920x1040
// available and no known frame yet, the 16x48 allowance bounds it to 1904x992, so it stays
// 1180x800 at x 370 and y 120; with only 760 of height it becomes 1180x712 and starts at the top.
void TForm1::FitToScreen() {
    const QScreen* screen = this->screen();
    // Without a screen the window keeps its design size.
    if (screen == nullptr)
        return;
    const QRect room = screen->availableGeometry();
    // A window manager draws its frame only after the window is shown.
    const QSize known = frameGeometry().size() - size();
    // The design's frame where the screen holds it; otherwise the pages and the side bar scroll.
    const QSize fitted = FDesignSize.boundedTo(room.size() - known.expandedTo(FrameAllowance));
    // Below the design size the pages scroll, because each sits in a TPageScroll, and the side bar
    // scrolls too.
    setFixedSize(fitted);
    const QSize outer = fitted + known;
    // Cut to the screen's height, the frame starts at its top so that the title bar fits above.
    const int top =
        fitted.height() < FDesignSize.height() ? 0 : std::max(0, (room.height() - outer.height()) / 2);
    // The max with 0 keeps the frame from starting left of the screen when it is wider than the
    // room.
    move(room.x() + std::max(0, (room.width() - outer.width()) / 2), room.y() + top);
}

// Spontaneous shows come from the window system, such as restoring from minimised; refitting only
// on the application's own show keeps a restored window where the user left it.
void TForm1::showEvent(QShowEvent* event) {
    // The window may open on another screen than the one it was built for.
    if (!event->spontaneous())
        FitToScreen();
    QMainWindow::showEvent(event);
}

// The side bar scrolls only vertically; its width is fixed below so that no horizontal scrolling
// is ever needed.
QWidget* TForm1::BuildSideBar() {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* bar = new QWidget(scroll);
    auto* layout = new QVBoxLayout(bar);
    layout->addWidget(BuildConnectionGroup());

    RzGroup3 = Named(new TCollapsibleGroup(QStringLiteral("Функционал считывателя"), false, bar), "RzGroup3");
    // One row of two columns; ShowCapabilities refills it with one row per capability name and
    // ClearCapabilities returns it to one row.
    StringGrid1 = Named(new QTableWidget(1, 2, RzGroup3->body()), "StringGrid1");
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    // Keeps the capability list readable when the group opens inside a short side bar.
    StringGrid1->setMinimumHeight(200);
    RzGroup3->bodyLayout()->addWidget(StringGrid1);
    layout->addWidget(RzGroup3);

    RzGroup4 = Named(new TCollapsibleGroup(QStringLiteral("Обновление прошивки считывателя"), false, bar),
                     "RzGroup4");
    QWidget* fw = RzGroup4->body();
    RzBitBtn6 = Named(new QPushButton(QStringLiteral("Загрузить прошивку"), fw), "RzBitBtn6");
    Memo1 = Named(new QPlainTextEdit(fw), "Memo1");
    Memo1->setReadOnly(true);
    RzEdit1 = ReadOnlyEdit("RzEdit1", fw);
    RzEdit2 = ReadOnlyEdit("RzEdit2", fw);
    RzProgressBar1 = Named(new QProgressBar(fw), "RzProgressBar1");
    RzProgressBar1->setValue(0);
    RzBitBtn2 = Named(new QPushButton(QStringLiteral("Повторить обновление прошивки"), fw), "RzBitBtn2");
    // Hidden at start; the firmware workflow is handed this button in ConnectFurtherWorkflows.
    RzBitBtn2->hide();
    // Built without a parent; the group's body layout adopts it through addLayout.
    auto* file = new QFormLayout;
    file->addRow(CaptionFor(QStringLiteral("Файл прошивки"), RzEdit1, fw), RzEdit1);
    file->addRow(CaptionFor(QStringLiteral("Дата файла"), RzEdit2, fw), RzEdit2);
    RzGroup4->bodyLayout()->addWidget(RzBitBtn6);
    RzGroup4->bodyLayout()->addWidget(Memo1);
    RzGroup4->bodyLayout()->addLayout(file);
    RzGroup4->bodyLayout()->addWidget(RzProgressBar1);
    RzGroup4->bodyLayout()->addWidget(RzBitBtn2);
    layout->addWidget(RzGroup4);

    RzGroup2 = Named(new TCollapsibleGroup(QStringLiteral("Сервис KelvantoWorkstationService"), true, bar),
                     "RzGroup2");
    RzEdit3 = ReadOnlyEdit("RzEdit3", RzGroup2->body());
    // Events for this edit reach the window's eventFilter before the edit sees them.
    RzEdit3->installEventFilter(this);
    auto* serviceButtons = new QHBoxLayout;
    RzBitBtn4 = Named(new QPushButton(QStringLiteral("Остановить"), RzGroup2->body()), "RzBitBtn4");
    RzBitBtn5 = Named(new QPushButton(QStringLiteral("Запустить"), RzGroup2->body()), "RzBitBtn5");
    serviceButtons->addWidget(RzBitBtn4);
    serviceButtons->addWidget(RzBitBtn5);
    RzGroup2->bodyLayout()->addWidget(RzEdit3);
    RzGroup2->bodyLayout()->addLayout(serviceButtons);
    layout->addWidget(RzGroup2);
    // The stretch keeps the groups packed at the top when the side bar is taller than they are.
    layout->addStretch(1);

    // Taller than the window, the side bar scrolls rather than squeezing its groups.
    bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    scroll->setWidget(bar);
    // Wide enough for its widest row beside the scroll bar it shows when it scrolls.
    const int needed = bar->minimumSizeHint().width() + 2 * scroll->frameWidth() +
                       scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    scroll->setFixedWidth(std::max(400, needed));
    return scroll;
}

// Lays out the connection choice, the address and terminal fields, the reboot buttons and the
// connection-group settings in a single form.
QWidget* TForm1::BuildConnectionGroup() {
    RzGroup1 =
        Named(new TCollapsibleGroup(QStringLiteral("Конфигурирование считывателей"), true, this), "RzGroup1");
    QWidget* body = RzGroup1->body();
    auto* form = new QFormLayout;

    RadioButton1 = Named(new QRadioButton(QStringLiteral("USB"), body), "RadioButton1");
    RadioButton2 = Named(new QRadioButton(QStringLiteral("RS485"), body), "RadioButton2");
    RadioButton3 = Named(new QRadioButton(QStringLiteral("Терминал KL-40 Face (X)"), body), "RadioButton3");
    // The radios share one parent, so they are auto-exclusive; checking USB starts with exactly
    // one way chosen.
    RadioButton1->setChecked(true);
    for (QRadioButton* radio : {RadioButton1, RadioButton2, RadioButton3})
        form->addRow(radio);

    SpinEdit13 = Named(new QSpinBox(body), "SpinEdit13");
    SpinEdit13->setRange(0, 3);
    // Disabled at start, like the terminal IP, the password and both reboot buttons, because USB
    // is the way chosen.
    SpinEdit13->setEnabled(false);
    form->addRow(CaptionFor(QStringLiteral("Адрес на линии RS-485 (0-3)"), SpinEdit13, body), SpinEdit13);

    RzComboBox1 = Named(new TDeviceComboBox(body), "RzComboBox1");
    RzComboBox1->setEditable(false);
    // The box sizes itself from 12 characters rather than from its longest device name, so that a
    // long name cannot widen the fixed-width side bar.
    RzComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    RzComboBox1->setMinimumContentsLength(12);
    form->addRow(RzComboBox1);

    AdvIPEdit1 = Named(new QLineEdit(body), "AdvIPEdit1");
    // The validator accepts partial addresses as intermediate input, so text() may hold an
    // incomplete address; the edit owns the validator.
    AdvIPEdit1->setValidator(new QRegularExpressionValidator(QRegularExpression(Ipv4Pattern), AdvIPEdit1));
    AdvIPEdit1->setEnabled(false);
    form->addRow(CaptionFor(QStringLiteral("IP терминала"), AdvIPEdit1, body), AdvIPEdit1);

    RzEdit4 = Named(new QLineEdit(body), "RzEdit4");
    RzEdit4->setEchoMode(QLineEdit::Password);
    RzEdit4->setEnabled(false);
    RzEdit4->installEventFilter(this);
    form->addRow(CaptionFor(QStringLiteral("Пароль доступа"), RzEdit4, body), RzEdit4);

    RzBitBtn7 = Named(new QPushButton(QStringLiteral("Перезагрузить считыватель"), body), "RzBitBtn7");
    RzBitBtn8 = Named(new QPushButton(QStringLiteral("Перезагрузить терминал"), body), "RzBitBtn8");
    RzBitBtn7->setEnabled(false);
    RzBitBtn8->setEnabled(false);
    form->addRow(RzBitBtn7);
    form->addRow(RzBitBtn8);

    // Settings of the Connection group go here rather than onto a page; MakeSettingControl names
    // each one and registers it in FSettingWidgets.
    for (const TKvSettingControl& control : KvSettingControls()) {
        if (control.group != TKvSettingsGroup::Connection)
            continue;
        // The widget is named inside MakeSettingControl before CaptionFor reads that name for its
        // label.
        QWidget* widget = MakeSettingControl(control, body);
        form->addRow(CaptionFor(control.caption, widget, body), widget);
    }

    RzProgressBar2 = Named(new QProgressBar(body), "RzProgressBar2");
    RzProgressBar2->setValue(0);
    form->addRow(RzProgressBar2);

    RzGroup1->bodyLayout()->addLayout(form);
    return RzGroup1;
}

// Builds one widget per catalog entry and records it by name; ConnectSettingControls, SetValue and
// LockForFx look the widgets up by that name.
QWidget* TForm1::MakeSettingControl(const TKvSettingControl& control, QWidget* parent) {
    QWidget* widget = nullptr;
    switch (control.kind) {
    case TKvControlKind::Spin:
    case TKvControlKind::HexSpin: {
        // The conditional yields a QSpinBox pointer, so later code can treat plain and hex spins
        // alike as QSpinBox.
        auto* spin = control.kind == TKvControlKind::HexSpin ? new THexSpinBox(parent) : new QSpinBox(parent);
        spin->setRange(control.min, control.max);
        widget = spin;
        break;
    }
    case TKvControlKind::Combo:
    case TKvControlKind::DisplayCombo: {
        auto* combo = new QComboBox(parent);
        combo->addItems(control.items);
        // Starts with nothing selected until SetValue picks an index; ConnectSettingControls never
        // stores the -1.
        combo->setCurrentIndex(-1);
        // A DisplayCombo only shows a value: it is disabled, and ConnectSettingControls connects
        // nothing to it.
        combo->setEnabled(control.kind == TKvControlKind::Combo);
        widget = combo;
        break;
    }
    case TKvControlKind::Check:
        // A check box shows its own caption, which is why BuildSettingsGroup adds it without a
        // label.
        widget = new QCheckBox(control.caption, parent);
        break;
    }
    widget->setObjectName(QLatin1String(control.name));
    // A hidden control is also disabled, so it cannot take focus or input.
    if (control.hidden) {
        widget->setVisible(false);
        widget->setEnabled(false);
    }
    FSettingWidgets.insert(QLatin1String(control.name), widget);
    return widget;
}

// Places the group's controls in catalog order, then its hex code fields, and records the box in
// FGroups for LockContr and ConnectFurtherWorkflows.
QWidget* TForm1::BuildSettingsGroup(const TKvGroupInfo& info) {
    auto* group = Named(new QGroupBox(info.caption), info.name);
    auto* form = new QFormLayout(group);
    for (const TKvSettingControl& control : KvSettingControls()) {
        if (control.group != info.group)
            continue;
        if (control.name == QLatin1String("AdvSpinEdit1"))
            form->addRow(new QLabel(QStringLiteral("Скан коды для режима\nэмуляции клавиатуры"), group));
        QWidget* widget = MakeSettingControl(control, group);
        if (control.kind == TKvControlKind::Check) {
            form->addRow(widget);
        } else {
            QLabel* label = CaptionFor(control.caption, widget, group);
            // The label follows its control: a hidden control or one with an empty caption leaves
            // no caption text in the form.
            label->setVisible(!control.hidden && !control.caption.isEmpty());
            form->addRow(label, widget);
        }
    }
    // Hex code fields are registered in FHexEdits by name so that SetValue can fill them.
    for (const TKvHexCodeField& field : KvHexCodeFields()) {
        if (field.group != info.group)
            continue;
        auto* edit = Named(new THexCodeEdit(group), field.name);
        FHexEdits.insert(QLatin1String(field.name), edit);
        form->addRow(CaptionFor(field.caption, edit, group), edit);
    }
    // Only the Mifare group gets the profile list that LoadGrid fills; ConnectFurtherWorkflows
    // later appends its edit button below it.
    if (info.group == TKvSettingsGroup::Mifare) {
        StringGrid2 = Named(new QTableWidget(1, 2, group), "StringGrid2");
        StringGrid2->horizontalHeader()->hide();
        StringGrid2->verticalHeader()->hide();
        StringGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
        StringGrid2->setMaximumHeight(110);
        form->addRow(StringGrid2);
    }
    // Only the Mifare group and the additional settings start usable.
    group->setEnabled(info.group == TKvSettingsGroup::Mifare || info.group == TKvSettingsGroup::Extra);
    FGroups.insert(info.group, group);
    return group;
}

// Builds four tabs; tabs 0 to 2 hold settings groups and tab 3 is left empty for the emission
// page.
QWidget* TForm1::BuildPages() {
    RzPageControl1 = Named(new QTabWidget(this), "RzPageControl1");
    const auto groupsOf = [this](std::initializer_list<TKvSettingsGroup> wanted,
                                 const char* pageName) -> QWidget* {
        auto* page = new QWidget;
        auto* grid = new QGridLayout(page);
        int i = 0;
        // Groups go in KvSettingsGroups order, not in the order listed in wanted, filling two
        // columns: the sixth group (i = 5) lands in row 2, column 1.
        for (const TKvGroupInfo& info : KvSettingsGroups()) {
            if (std::find(wanted.begin(), wanted.end(), info.group) == wanted.end())
                continue;
            grid->addWidget(BuildSettingsGroup(info), i / 2, i % 2, Qt::AlignTop);
            ++i;
        }
        // An empty stretching row under the last group holds the groups at the top of the page.
        grid->setRowStretch(grid->rowCount(), 1);
        return new TPageScroll(page, pageName);
    };
    using G = TKvSettingsGroup;
    RzPageControl1->addTab(
        groupsOf({G::Reader, G::CardMask, G::Keyboard, G::Mifare, G::AddIface, G::Extra}, "TabSheet1"),
        QStringLiteral("Настройки считывателя"));
    RzPageControl1->addTab(groupsOf({G::Controller}, "TabSheet2"),
                           QStringLiteral("Настройки автономного контроллера"));
    RzPageControl1->addTab(groupsOf({G::Soaa}, "TabSheet3"), QStringLiteral("Настройки режима SOAA"));
    // Left empty here; ConnectFurtherWorkflows puts the emission page into it.
    TabSheet4 = new QWidget;
    RzPageControl1->addTab(new TPageScroll(TabSheet4, "TabSheet4"), QStringLiteral("Эмиссия карт"));
    // Indices follow the addTab order: the SOAA and emission tabs start hidden.
    RzPageControl1->setTabVisible(2, false);
    RzPageControl1->setTabVisible(3, false);
    return RzPageControl1;
}

void TForm1::BuildToolBar() {
    auto* bar = Named(new QToolBar(this), "RzToolbar1");
    bar->setMovable(false);
    const auto button = [bar](const char* name, const QString& caption) {
        auto* tool = Named(new QToolButton(bar), name);
        tool->setText(caption);
        tool->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(tool);
        return tool;
    };
    RzToolButton1 = button("RzToolButton1", QStringLiteral("Считать конфиг"));
    RzToolButton2 = button("RzToolButton2", QStringLiteral("Записать конфиг"));
    RzToolButton3 = button("RzToolButton3", QStringLiteral("Сбросить на заводские настр."));
    // Checked, every frame exchanged with readers goes to a capture file the installer picks.
    auto* trace = Named(new TFrameTraceSwitch(this), "FrameTraceSwitch");
    // The action supplies this button's text and check state, so the empty caption is replaced.
    button("RzToolButton4", QString())->setDefaultAction(trace->Action());
    addToolBar(Qt::TopToolBarArea, bar);
}

void TForm1::BuildStatusBar() {
    RzStatusPane2 = Named(new QLabel(statusBar()), "RzStatusPane2");
    RzStatusPane1 = Named(new QLabel(statusBar()), "RzStatusPane1");
    RzClockStatus1 = Named(new QLabel(statusBar()), "RzClockStatus1");
    RzStatusPane2->setMinimumWidth(300);
    // Both text panes stretch equally, while the clock sits at the right as a permanent widget.
    statusBar()->addWidget(RzStatusPane2, 1);
    statusBar()->addWidget(RzStatusPane1, 1);
    statusBar()->addPermanentWidget(RzClockStatus1);
    auto* clock = new QTimer(this);
    const auto tick = [this] {
        RzClockStatus1->setText(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    };
    connect(clock, &QTimer::timeout, this, tick);
    // One tick right away, so the clock is not blank for the first second.
    tick();
    clock->start(1000);
}
