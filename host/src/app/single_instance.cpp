#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

namespace zelta {
namespace {

constexpr int kHandOverTimeoutMs = 3000;
constexpr char kActivateMessage[] = "activate\n";
constexpr char kAcknowledgement[] = "ok\n";

}  // namespace

QString single_instance_server_name(const QString& key) {
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("zelta-messenger-") + QString::fromLatin1(digest.toHex().left(16));
}

SingleInstance::SingleInstance(const QString& key, QObject* parent)
    : QObject(parent), serverName_(single_instance_server_name(key)) {}

bool SingleInstance::hand_over() const {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(kHandOverTimeoutMs)) {
        return false;
    }
    socket.write(kActivateMessage);
    if (!socket.waitForBytesWritten(kHandOverTimeoutMs)) {
        return false;
    }
    // Wait for the running instance to confirm, so a stale socket left by a
    // crashed process is not mistaken for a live one.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kHandOverTimeoutMs)) {
            return false;
        }
    }
    return socket.readLine() == kAcknowledgement;
}

SingleInstance::Role SingleInstance::claim(std::function<void()> onActivation) {
    if (hand_over()) {
        return Role::HandedOver;
    }
    onActivation_ = std::move(onActivation);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(serverName_)) {
        // Nobody answered above, so a socket file left by a crashed run is
        // in the way; remove it and listen again.
        QLocalServer::removeServer(serverName_);
        if (!server_->listen(serverName_)) {
            // Another process may have won the race meanwhile.
            if (hand_over()) {
                return Role::HandedOver;
            }
        }
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::on_new_connection);
    return Role::Primary;
}

void SingleInstance::on_new_connection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                return;
            }
            const QByteArray message = socket->readLine();
            if (message == kActivateMessage) {
                socket->write(kAcknowledgement);
                socket->flush();
                if (onActivation_) {
                    onActivation_();
                }
            }
            socket->disconnectFromServer();
        });
    }
}

}  // namespace zelta
