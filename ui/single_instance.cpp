/*
 * Lets a later start reach the first one through a named local socket. Call ask_running_instance
 * first and listen only when it returns false, because listen removes whatever socket has the
 * name. The connection itself is the signal: on_start runs without reading the bytes sent.
 */
#include "ui/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace kelvane {

namespace {

constexpr int connect_timeout_ms = 1000;

}  // namespace

QString default_instance_name()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/kelvane-instance");
}

SingleInstance::SingleInstance(QString name) : name_(std::move(name)) {}

bool SingleInstance::ask_running_instance()
{
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(connect_timeout_ms))
        return false;
    socket.write("raise\n");
    socket.waitForBytesWritten(connect_timeout_ms);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen(std::function<void()> on_start)
{
    server_ = new QLocalServer(this);
    // The access option takes effect when the socket is created, so it is set before listen.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered, so a socket left by a program that crashed is stale.
    QLocalServer::removeServer(name_);
    if (!server_->listen(name_))
        return false;
    connect(server_, &QLocalServer::newConnection, this, [this, on_start = std::move(on_start)] {
        // One signal can stand for several waiting connections, so the queue is emptied; each
        // socket deletes itself once its peer disconnects.
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            on_start();
        }
    });
    return true;
}

}  // namespace kelvane
