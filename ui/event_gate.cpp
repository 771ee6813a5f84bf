#include "ui/event_gate.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace kelvane {

namespace {

bool is_user_input(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: return true;
    default: return false;
    }
}

bool is_drag_and_drop(QEvent::Type type)
{
    return type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::DragLeave || type == QEvent::Drop;
}

// Return in a number box takes the number; it starts no run.
bool in_spin_box(const QWidget* widget)
{
    for (; widget != nullptr; widget = widget->parentWidget())
        if (qobject_cast<const QAbstractSpinBox*>(widget))
            return true;
    return false;
}

bool is_convert_key(const QKeyEvent* key)
{
    // Enter on the number pad carries KeypadModifier and must still count; Shift, Ctrl or Alt with
    // Return does not.
    const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && held == Qt::NoModifier;
}

}  // namespace

EventGate::EventGate(QWidget* main_window, std::function<void()> convert_key)
    : QObject(main_window), main_window_(main_window), convert_key_(std::move(convert_key))
{
    // A filter on the application object sees events before their receivers do, whichever window
    // they belong to.
    qApp->installEventFilter(this);
}

EventGate::~EventGate() { qApp->removeEventFilter(this); }

bool EventGate::pump()
{
    pumping_ = true;
    // Cleared on each call, so a stop request is reported by one pump() only; the caller has to
    // act on it then.
    stop_ = false;
    // Handles what is waiting and returns without blocking when the queue is empty.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    pumping_ = false;
    return stop_;
}

bool EventGate::eventFilter(QObject* receiver, QEvent* event)
{
    if (pumping_)
        return filter_during_pump(receiver, event);
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (widget == nullptr || widget->window() != main_window_ || !is_convert_key(static_cast<QKeyEvent*>(event)) ||
        in_spin_box(QApplication::focusWidget()))
        return false;
    convert_key_();
    return true;
}

bool EventGate::filter_during_pump(QObject* receiver, QEvent* event)
{
    const QEvent::Type type = event->type();
    // A held Esc is one stop: its repeats would otherwise be a second one,
    // which ends the files in flight.
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        !static_cast<QKeyEvent*>(event)->isAutoRepeat())
        stop_ = true;
    // Any left-button press belongs to "中止": it stops the run.
    if (type == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        stop_ = true;
    // The close box waits too: the window closes only between runs.
    const bool to_main_window = receiver == main_window_ || receiver == main_window_->windowHandle();
    if (type == QEvent::Close && to_main_window)
        return true;
    // A file dropped on the window is taken, and converted once the run is over.
    if (is_drag_and_drop(type) && to_main_window)
        return false;
    return is_user_input(type);
}

}  // namespace kelvane
