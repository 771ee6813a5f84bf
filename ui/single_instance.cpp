#include "ui/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <memory>

namespace kelvane {

namespace {

constexpr int connect_timeout_ms = 1000;

// A request is "raise" or "open " and a folder, ended by a zero byte: a
// path holds any byte but zero.
const QByteArray open_request = QByteArrayLiteral("open ");
const QByteArray raise_request = QByteArrayLiteral("raise");
// A later start that sends more than this without an end is not one.
constexpr qsizetype longest_request = 64 * 1024;

}  // namespace

QString default_instance_name()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/kelvane-instance");
}

SingleInstance::SingleInstance(QString name) : name_(std::move(name)) {}

bool SingleInstance::ask_running_instance(const std::string& folder)
{
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(connect_timeout_ms))
        return false;
    QByteArray request = folder.empty() ? raise_request : open_request + QByteArray::fromStdString(folder);
    request.append('\0');
    socket.write(request);
    socket.waitForBytesWritten(connect_timeout_ms);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen(std::function<void(const std::string& folder)> on_start)
{
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered, so a socket left by a program that crashed is stale.
    QLocalServer::removeServer(name_);
    if (!server_->listen(name_))
        return false;
    connect(server_, &QLocalServer::newConnection, this, [this, on_start = std::move(on_start)] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            auto received = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, this, [socket, received, on_start] {
                received->append(socket->readAll());
                for (qsizetype end = received->indexOf('\0'); end >= 0; end = received->indexOf('\0')) {
                    const QByteArray request = received->left(end);
                    received->remove(0, end + 1);
                    on_start(request.startsWith(open_request) ? request.mid(open_request.size()).toStdString()
                                                              : std::string());
                }
                if (received->size() > longest_request)
                    socket->abort();
            });
        }
    });
    return true;
}

}  // namespace kelvane
