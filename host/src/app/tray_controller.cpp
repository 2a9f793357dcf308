/*
 * Drives the notification-area icon: install() builds the two-item menu and shows the plain icon
 * decoded from embedded PNG data, set_unread() later swaps the icon image, and menu picks and left
 * clicks reach on_menu_item() and on_activated(), which log and call the Actions callbacks.
 * install() has to succeed before set_unread() or show_message() can do anything, and installed()
 * reports whether it did.
 */
#include "app/tray_controller.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QPixmap>

#include "app/log_writer.h"
#include "assets/embedded_icons.h"

namespace zelta {

// The PNG bytes are read through an in-memory QBuffer with the format fixed to "png", so no file
// access or format sniffing is involved; a null image means decoding failed, and the reader's
// error string becomes the cause.
Result<QIcon> decode_tray_icon(bool unread) {
    QByteArray png = assets::tray_icon_png(unread);
    QBuffer buffer(&png);
    QImageReader reader(&buffer, "png");
    QImage image = reader.read();
    if (image.isNull()) {
        return error_with_cause("failed to decode tray icon PNG",
                                reader.errorString().toStdString());
    }
    image = image.convertToFormat(QImage::Format_RGBA8888);
    return QIcon(QPixmap::fromImage(image));
}

TrayController::TrayController(LogWriter& log, Actions actions, QObject* parent)
    : QObject(parent), log_(log), actions_(std::move(actions)) {}

TrayController::~TrayController() = default;

Result<void> TrayController::install() {
    menu_ = std::make_unique<QMenu>();
    QAction* open = menu_->addAction(QStringLiteral("Open Zelta"));
    open->setObjectName(QString::fromLatin1(kTrayOpenItem));
    QAction* quit = menu_->addAction(QStringLiteral("Exit Application"));
    quit->setObjectName(QString::fromLatin1(kTrayQuitItem));
    // Both menu actions go through on_menu_item() with the same ids that are set as object names,
    // so tests that call on_menu_item() directly take the same path as a real click.
    connect(open, &QAction::triggered, this,
            [this] { on_menu_item(QString::fromLatin1(kTrayOpenItem)); });
    connect(quit, &QAction::triggered, this,
            [this] { on_menu_item(QString::fromLatin1(kTrayQuitItem)); });

    auto icon = decode_tray_icon(false);
    if (!icon) {
        return icon.error();
    }
    // The icon is created only after decoding succeeded, so on failure installed() stays false
    // even though the menu already exists.
    icon_ = std::make_unique<QSystemTrayIcon>(icon.value());
    icon_->setObjectName(QString::fromLatin1(kTrayId));
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this, &TrayController::on_activated);
    icon_->show();
    showingUnread_ = false;
    return {};
}

Result<void> TrayController::set_unread(bool hasUnread) {
    // Before install() has succeeded there is no icon to update, and showing_unread() keeps its
    // old value.
    if (!icon_) {
        return Error{"tray icon is not available"};
    }
    auto icon = decode_tray_icon(hasUnread);
    if (!icon) {
        return icon.error();
    }
    icon_->setIcon(icon.value());
    showingUnread_ = hasUnread;
    return {};
}

void TrayController::show_message(const QString& title, const QString& body) {
    if (icon_) {
        icon_->showMessage(title, body, QSystemTrayIcon::Information);
    }
}

// Ids other than the two menu ids are ignored and not logged; log failures are discarded, so a log
// problem never blocks showing the window or exiting.
void TrayController::on_menu_item(const QString& itemId) {
    if (itemId == QLatin1String(kTrayOpenItem)) {
        (void)log_.append_log_line(kLevelInfo, kTrayOpenItem);
        actions_.showMainWindow();
    } else if (itemId == QLatin1String(kTrayQuitItem)) {
        (void)log_.append_log_line(kLevelInfo, kTrayQuitItem);
        actions_.exitApplication(0);
    }
}

void TrayController::on_activated(QSystemTrayIcon::ActivationReason reason) {
    // Qt reports a completed left click (press and release) as Trigger; the
    // context click opens the menu by itself.
    if (reason == QSystemTrayIcon::Trigger) {
        (void)log_.append_log_line(kLevelDebug, "tray_left_click");
        actions_.showMainWindow();
    }
}

}  // namespace zelta
