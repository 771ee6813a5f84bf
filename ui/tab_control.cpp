/*
 * Joins a tab bar to a set of page widgets by index: page i belongs to tab i. A click, a shortcut
 * or a first added tab changes the bar's current index, and the bar's signal then shows that page,
 * hides the others and calls the handler. The control paints the panel behind the pages itself.
 */
#include "ui/tab_control.h"

#include "ui/control_ids.h"
#include "ui/controls.h"

#include <QKeySequence>
#include <QPainter>
#include <QShortcut>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

namespace kelvane {

namespace {

constexpr QRect page_rect{5, 25, 580, 452};
constexpr int tab_row_height = 22;

}  // namespace

TabControl::TabControl(QWidget* main_window) : QWidget(main_window)
{
    set_control_id(this, ids::tab_control);
    tab_bar_ = new QTabBar(this);
    tab_bar_->setDrawBase(false);
    tab_bar_->setExpanding(false);
    tab_bar_->setGeometry(2, 0, width() - 4, tab_row_height);
    connect(tab_bar_, &QTabBar::currentChanged, this, [this](int index) {
        show_page(index);
        if (changed_)
            changed_();
    });
    // From anywhere in the window, as in any tabbed dialog: Ctrl+Tab and
    // Ctrl+Page Down to the next tab, Ctrl+Shift+Tab and Ctrl+Page Up back.
    const struct {
        QKeySequence keys;
        int step;
    } moves[] = {{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
                 {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
                 {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
                 {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
                 {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}};
    // Ctrl+Shift+Tab is listed twice because Qt usually reports Tab with Shift as Backtab.
    for (const auto& move : moves) {
        auto* shortcut = new QShortcut(move.keys, main_window);
        connect(shortcut, &QShortcut::activated, this, [this, step = move.step] {
            // Adding the count keeps the sum from going negative: with 5 tabs, a step of -1 from
            // tab 0 gives (0 - 1 + 5) % 5 = 4, the last tab.
            const int count = tab_bar_->count();
            if (count > 0)
                tab_bar_->setCurrentIndex((tab_bar_->currentIndex() + step + count) % count);
        });
    }
}

void TabControl::add_page(const QString& text, QWidget* page)
{
    page->setGeometry(page_rect);
    page->hide();
    // Stored before the tab is added: the first tab of an empty bar becomes current at once, and
    // show_page must already find its page.
    pages_.append(page);
    tab_bar_->setGeometry(2, 0, width() - 4, tab_row_height);
    tab_bar_->addTab(text);
}

QWidget* TabControl::page(int index) const { return index >= 0 && index < pages_.size() ? pages_[index] : nullptr; }

void TabControl::show_page(int index)
{
    for (int i = 0; i < pages_.size(); ++i)
        pages_[i]->setVisible(i == index);
}

void TabControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    // The panel starts on the last pixel row of the tabs, so the current tab joins its edge.
    frame.rect = QRect(0, tab_row_height - 1, width(), height() - tab_row_height + 1);
    frame.shape = QTabBar::RoundedNorth;
    frame.tabBarSize = tab_bar_->sizeHint();
    frame.tabBarRect = tab_bar_->geometry();
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}

}  // namespace kelvane
