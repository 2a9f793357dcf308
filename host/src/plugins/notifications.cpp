/*
 * Sends desktop notifications as asynchronous freedesktop Notify calls on a D-Bus connection. It
 * falls back to the tray callback when the bus is disconnected or the call fails or times out.
 * notify is the single path: show wraps it with an empty completion, and the bridge's notify
 * command replies only once that completion runs. Both permission commands answer from
 * is_permission_granted, which returns true.
 */
#include "plugins/notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStringList>
#include <QVariantMap>
#include <utility>

#include "app/host_identity.h"
#include "bridge/command_registry.h"

namespace zelta::plugins {
namespace {

Q_LOGGING_CATEGORY(lcNotify, "zelta.plugins.notification")

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
constexpr char kNotifyMethod[] = "Notify";
// Passed as expire_timeout; -1 leaves the display duration to the notification server.
constexpr int kExpireAsServerDecides = -1;

constexpr char kIsPermissionGranted[] = "plugin:notification|is_permission_granted";
constexpr char kRequestPermission[] = "plugin:notification|request_permission";
constexpr char kNotify[] = "plugin:notification|notify";

}  // namespace

DesktopNotifier::DesktopNotifier(TrayMessage trayMessage, QObject* parent)
    : DesktopNotifier(std::move(trayMessage), QDBusConnection::sessionBus(), parent) {}

DesktopNotifier::DesktopNotifier(TrayMessage trayMessage, QDBusConnection bus, QObject* parent)
    : QObject(parent), trayMessage_(std::move(trayMessage)), bus_(std::move(bus)) {}

void DesktopNotifier::show(const QString& title, const QString& body) {
    // An empty completion lets notify call done unconditionally on every path.
    notify(title, body, [] {});
}

void DesktopNotifier::notify(const QString& title, const QString& body,
                             std::function<void()> done) {
    // With no bus, the tray shows the message and done runs synchronously, before notify returns.
    if (!bus_.isConnected()) {
        show_on_tray(title, body);
        done();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        QString::fromLatin1(kNotifyMethod));
    // Notify(app_name s, replaces_id u, app_icon s, summary s, body s,
    //        actions as, hints a{sv}, expire_timeout i) -> id u
    call << QString::fromLatin1(kProductName) << 0u << QString() << title << body << QStringList()
         << QVariantMap() << kExpireAsServerDecides;
    // A reply that misses this deadline finishes the watcher with an error, so it takes the tray
    // path below.
    const QDBusPendingCall pending = bus_.asyncCall(call, static_cast<int>(kNotifyTimeout.count()));
    // Parenting to the notifier ties the watcher's lifetime, and with it this connection, to the
    // notifier's.
    auto* watcher = new QDBusPendingCallWatcher(pending, this);  // dies with the notifier
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, title, body, done = std::move(done)] {
                // Deferred deletion because the watcher is still emitting finished; the calls
                // below still read it.
                watcher->deleteLater();
                // Any error, such as no owner of the service name or a timeout, goes to the tray;
                // a successful reply's id is ignored.
                if (watcher->isError()) {
                    qCInfo(lcNotify, "notification service unavailable (%s); using the tray",
                           qUtf8Printable(watcher->error().name()));
                    show_on_tray(title, body);
                }
                done();
            });
}

void DesktopNotifier::show_on_tray(const QString& title, const QString& body) {
    // An empty TrayMessage makes the fallback a silent no-op, yet callers still get done.
    if (trayMessage_) {
        trayMessage_(title, body);
    }
}

void register_notification_commands(bridge::CommandRegistry& registry, DesktopNotifier& notifier) {
    using bridge::ArgType;
    using bridge::CallContext;
    using bridge::Reply;

    registry.add({QString::fromLatin1(kIsPermissionGranted),
                  {},
                  [&notifier](const CallContext&, const QJsonObject&, Reply reply) {
                      reply(QJsonValue(notifier.is_permission_granted()));
                  }});

    registry.add({QString::fromLatin1(kRequestPermission),
                  {},
                  [&notifier](const CallContext&, const QJsonObject&, Reply reply) {
                      reply(QJsonValue(notifier.is_permission_granted()
                                           ? QStringLiteral("granted")
                                           : QStringLiteral("denied")));
                  }});

    registry.add({QString::fromLatin1(kNotify),
                  {{QStringLiteral("title"), ArgType::String},
                   {QStringLiteral("body"), ArgType::String, false}},
                  [&notifier](const CallContext&, const QJsonObject& args, Reply reply) {
                      // A missing body reads as an empty string, since toString on an absent key
                      // yields one.
                      notifier.notify(args.value(QLatin1String("title")).toString(),
                                      args.value(QLatin1String("body")).toString(),
                                      [reply = std::move(reply)] { reply(QJsonValue()); });
                  }});
}

}  // namespace zelta::plugins
