#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

namespace zelta {

// One running host per user and data folder. The first process listens on a
// local socket; a later one connects, asks it to activate and ends.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // `key` identifies the user's instance (the per-user data folder).
    SingleInstance(const QString& key, QObject* parent);

    enum class Role { Primary, HandedOver };

    // Becomes the primary instance, or hands over to a running one. As the
    // primary, `onActivation` runs on the GUI thread for every later start.
    Role claim(std::function<void()> onActivation);

    const QString& server_name() const { return serverName_; }

private:
    bool hand_over() const;
    void on_new_connection();

    const QString serverName_;
    QLocalServer* server_ = nullptr;  // child of this object
    std::function<void()> onActivation_;
};

// Socket name for `key`: stable per key, short enough for every platform.
QString single_instance_server_name(const QString& key);

}  // namespace zelta
