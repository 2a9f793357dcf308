#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

#include "common/result.h"

class QMenu;

namespace zelta {

class LogWriter;

inline constexpr char kTrayId[] = "main_tray";
inline constexpr char kTrayOpenItem[] = "tray_open";
inline constexpr char kTrayQuitItem[] = "tray_quit";

// Decodes one of the two embedded tray PNGs to RGBA pixels.
Result<QIcon> decode_tray_icon(bool unread);

// The notification-area icon `main_tray` with its menu ("Open Zelta",
// "Exit Application"). A left click shows the main window; the menu opens on
// the platform's context click. GUI thread only.
class TrayController : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> showMainWindow;
        std::function<void(int exitCode)> exitApplication;
    };

    TrayController(LogWriter& log, Actions actions, QObject* parent);
    ~TrayController() override;

    // Builds the menu and installs the plain icon; fails when the icon cannot
    // be decoded.
    Result<void> install();

    // Swaps between the plain icon and the one with the unread dot.
    Result<void> set_unread(bool hasUnread);

    // A balloon message from the tray, where the platform shows one.
    void show_message(const QString& title, const QString& body);

    bool installed() const { return icon_ != nullptr; }
    bool showing_unread() const { return showingUnread_; }

    // Handlers, public so that they can be driven without a tray host.
    void on_menu_item(const QString& itemId);
    void on_activated(QSystemTrayIcon::ActivationReason reason);

private:
    LogWriter& log_;
    Actions actions_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    bool showingUnread_ = false;
};

}  // namespace zelta
