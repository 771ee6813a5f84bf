// The tab control (id 200): a row of tabs over a framed panel; each page is a
// child at (5, 25), 580 x 360, and only the current tab's page is shown.
#pragma once

#include <QWidget>

#include <functional>

class QTabBar;

namespace kelvane {

class TabControl : public QWidget {
public:
    explicit TabControl(QWidget* main_window);

    QTabBar* tab_bar() const { return tab_bar_; }
    // Adds a tab whose page is already a child of this control.
    void add_page(const QString& text, QWidget* page);
    QWidget* page(int index) const;
    // Called after every tab change, once the new page is shown.
    void on_changed(std::function<void()> handler) { changed_ = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void show_page(int index);

    QTabBar* tab_bar_ = nullptr;
    QList<QWidget*> pages_;
    std::function<void()> changed_;
};

}  // namespace kelvane
