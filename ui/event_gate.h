// Sits in front of every event of the application. While idle it turns the
// Return key in any control of the main window into command 100. While the
// run's pump runs it lets painting through, notes Esc and left-button
// presses as a stop request, takes file drops on the main window (which wait
// for the run's end), and drops every other input, so that no command, and
// no second run, can start between two files.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace kelvane {

class EventGate : public QObject {
public:
    EventGate(QWidget* main_window, std::function<void()> convert_key);
    ~EventGate() override;

    // Processes the waiting events under the run's rules; true when Esc or
    // a left-button press asked the run to stop.
    bool pump();
    bool pumping() const { return pumping_; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    bool filter_during_pump(QObject* receiver, QEvent* event);

    QWidget* main_window_;
    std::function<void()> convert_key_;
    bool pumping_ = false;
    bool stop_ = false;
};

}  // namespace kelvane
