// One running program per user: the first start listens on a local socket
// in the user's runtime folder; a later start connects to it, which asks
// the first one to bring its window forward, and ends.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace kelvane {

// $XDG_RUNTIME_DIR (or Qt's per-user fallback) + "/kelvane-instance".
QString default_instance_name();

class SingleInstance : public QObject {
public:
    explicit SingleInstance(QString name = default_instance_name());

    // True when a running instance answered: it has been asked to come forward.
    bool ask_running_instance();
    // Listens for later starts; each one calls on_start. False when the
    // socket could not be opened (the program then runs without the rule).
    bool listen(std::function<void()> on_start);

private:
    QString name_;
    QLocalServer* server_ = nullptr;
};

}  // namespace kelvane
