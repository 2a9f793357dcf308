#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

namespace zelta::bridge {
class CommandRegistry;
}

namespace zelta::plugins {

// Shows a balloon message on the tray icon.
using TrayMessage = std::function<void(const QString& title, const QString& body)>;

// How long the notification service gets to answer before the tray shows
// the message instead.
inline constexpr std::chrono::milliseconds kNotifyTimeout{5000};

// Desktop notifications: the freedesktop notification service over D-Bus,
// and the tray icon's balloon when that service is missing or fails. Linux
// desktops have no per-application notification permission, so permission
// is always granted.
//
// GUI thread only; nothing here blocks on D-Bus.
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    // Notifications through the user's session bus.
    explicit DesktopNotifier(TrayMessage trayMessage, QObject* parent = nullptr);
    // Notifications through `bus`; tests pass a private bus.
    DesktopNotifier(TrayMessage trayMessage, QDBusConnection bus, QObject* parent = nullptr);

    bool is_permission_granted() const { return true; }

    // Shows a notification and calls `done` once the notification service
    // took it or the tray fallback ran. `done` is not called if the notifier
    // is destroyed first.
    void notify(const QString& title, const QString& body, std::function<void()> done);

    // The same without completion; the hook for the page's own
    // `new Notification(...)`.
    void show(const QString& title, const QString& body);

private:
    void show_on_tray(const QString& title, const QString& body);

    const TrayMessage trayMessage_;
    QDBusConnection bus_;
};

// Registers "plugin:notification|is_permission_granted",
// "plugin:notification|request_permission" and "plugin:notification|notify"
// on `notifier`, which must outlive the registry's use.
void register_notification_commands(bridge::CommandRegistry& registry, DesktopNotifier& notifier);

}  // namespace zelta::plugins
