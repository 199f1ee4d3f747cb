// The window on a laptop's screen: this program runs on an offscreen 1280x720 screen beside a
// 1920x1080 one. Every control can be reached, on the screen or by scrolling, and none is
// squeezed below its size.
#include "window_fixture.h"

#include "CollapsibleGroup.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <string>

namespace {

QScreen* ScreenOfSize(const QSize& size) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().size() == size)
            return screen;
    return nullptr;
}

// What an installer reads or operates; the parts of a composite control are checked as it.
bool IsControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QLabel*>(w) || qobject_cast<const QProgressBar*>(w) ||
           qobject_cast<const QTabBar*>(w) ||
           (qobject_cast<const QAbstractScrollArea*>(w) && !qobject_cast<const QScrollArea*>(w));
}

bool InsideAControl(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget())
        if (IsControl(p))
            return true;
    return false;
}

std::string Describe(const QWidget* w) {
    std::string name = w->objectName().toStdString();
    if (const auto* label = qobject_cast<const QLabel*>(w))
        name += " \"" + label->text().toStdString() + "\"";
    return std::string(w->metaObject()->className()) + " " + name;
}

QScrollArea* ScrollAreaAround(const QWidget* w) {
    for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p))
            return area;
    return nullptr;
}

// Empty when `w` lies on the screen, or inside a scroll area's page that can be scrolled to
// (within the view's width where the view cannot scroll sideways) which itself lies on the screen.
std::string Unreachable(const QWidget* w, const QRect& screen) {
    const QScrollArea* area = ScrollAreaAround(w);
    if (area == nullptr || area->widget() == nullptr || !area->widget()->isAncestorOf(w)) {
        const QRect global(w->mapToGlobal(QPoint(0, 0)), w->size());
        if (!screen.contains(global))
            return "lies off the screen";
        return {};
    }
    const QWidget* page = area->widget();
    const QRect onPage(w->mapTo(page, QPoint(0, 0)), w->size());
    if (!page->rect().contains(onPage))
        return "lies outside its scroll area's page";
    if (area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
        onPage.right() >= area->viewport()->width())
        return "is cut off by a scroll area that cannot scroll sideways (right edge " +
               std::to_string(onPage.right()) + ", view " + std::to_string(area->viewport()->width()) + ")";
    const std::string outer = Unreachable(area, screen);
    return outer.empty() ? std::string() : "sits in a scroll area that " + outer;
}

class window_layout : public window_test {
protected:
    // Every page in turn and every side group open, so that every control is laid out.
    void CheckEveryPage(const QRect& screen) {
        for (auto* group : window->findChildren<TCollapsibleGroup*>())
            group->setOpen(true);
        // The emission page too, as a suitable reader shows it.
        auto* pages = find<QTabWidget>("RzPageControl1");
        for (int i = 0; i < pages->count(); ++i)
            pages->setTabVisible(i, true);
        for (int i = 0; i < pages->count(); ++i) {
            SCOPED_TRACE("page " + pages->tabText(i).toStdString());
            pages->setCurrentIndex(i);
            QTest::qWait(0);
            QCoreApplication::processEvents();
            int checked = 0;
            for (const QWidget* w : window->findChildren<QWidget*>()) {
                if (!w->isVisible() || !IsControl(w) || InsideAControl(w))
                    continue;
                ++checked;
                const std::string fault = Unreachable(w, screen);
                EXPECT_TRUE(fault.empty()) << Describe(w) << " " << fault;
                const QSize least = w->minimumSizeHint();
                if (least.isValid()) {
                    EXPECT_GE(w->width(), least.width()) << Describe(w);
                    EXPECT_GE(w->height(), least.height()) << Describe(w);
                }
                // Nor narrower than it asks to be: numbers and captions stay readable.
                EXPECT_GE(w->width(), std::min(w->sizeHint().width(), w->maximumWidth())) << Describe(w);
            }
            EXPECT_GT(checked, 20);
        }
    }
};

TEST_F(window_layout, OnALaptopScreenEveryControlIsReachableAndNoneSqueezed) {
    QScreen* laptop = ScreenOfSize(QSize(1280, 720));
    ASSERT_NE(laptop, nullptr) << "the program's offscreen screens are not configured";
    open_window();
    window->setScreen(laptop);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QRect screen = laptop->availableGeometry();
    EXPECT_TRUE(screen.contains(window->frameGeometry()))
        << window->frameGeometry().width() << "x" << window->frameGeometry().height();
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the frame stays fixed";
    CheckEveryPage(screen);
    // The settings do not fit: their page scrolls.
    auto* page = find<QScrollArea>("TabSheet1");
    find<QTabWidget>("RzPageControl1")->setCurrentIndex(0);
    QCoreApplication::processEvents();
    EXPECT_GT(page->verticalScrollBar()->maximum(), 0);
}

TEST_F(window_layout, AScreenThatHoldsTheDesignKeepsItsFrame) {
    QScreen* laptop = ScreenOfSize(QSize(1280, 720));
    QScreen* desktop = ScreenOfSize(QSize(1920, 1080));
    ASSERT_NE(laptop, nullptr);
    ASSERT_NE(desktop, nullptr);
    open_window();
    window->setScreen(laptop);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QSize onLaptop = window->size();
    window->hide();
    window->setScreen(desktop);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QSize design = window->size();
    // The design is taller than the laptop's screen and wider than nothing it needs.
    EXPECT_GT(design.height(), 720);
    EXPECT_GE(design.width(), 1180);
    EXPECT_LT(onLaptop.height(), design.height());
    EXPECT_TRUE(desktop->availableGeometry().contains(window->frameGeometry()));
    // Centred on its screen.
    const QPoint offset = window->frameGeometry().center() - desktop->availableGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 4);
    CheckEveryPage(desktop->availableGeometry());
}

} // namespace
