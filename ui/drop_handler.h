// The main window as the drop target of files: only the window itself takes
// drops (its controls do not), and the first local file of a drop is handed
// on once the drop has ended, so that the dragging program is not kept
// waiting while the file converts.
#pragma once

#include <QObject>

#include <functional>
#include <string>

class QWidget;

namespace kelvane {

class DropHandler : public QObject {
public:
    // Call after every control of the window exists.
    DropHandler(QWidget* main_window, std::function<void(const std::string& path)> dropped);

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    std::function<void(const std::string&)> dropped_;
};

}  // namespace kelvane
