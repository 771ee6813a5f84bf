// One running program per user: the first start listens on a local socket
// in the user's runtime folder; a later start connects to it, asks the first
// one to bring its window forward (and to list the later start's folder),
// and ends.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QLocalServer;

namespace kelvane {

// $XDG_RUNTIME_DIR (or Qt's per-user fallback) + "/kelvane-instance".
QString default_instance_name();

class SingleInstance : public QObject {
public:
    explicit SingleInstance(QString name = default_instance_name());

    // True when a running instance answered: it has been asked to come
    // forward and, with a folder (an absolute path), to list it.
    bool ask_running_instance(const std::string& folder = {});
    // Listens for later starts; each one calls on_start with its folder, or
    // "" when it named none. False when the socket could not be opened (the
    // program then runs without the rule).
    bool listen(std::function<void(const std::string& folder)> on_start);

private:
    QString name_;
    QLocalServer* server_ = nullptr;
};

}  // namespace kelvane
