/*
 * Checks what the tray handlers do to the show and exit callbacks and to the log file, and that
 * both embedded icons decode to 32×32.
 */
#include "app/tray_controller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/log_writer.h"

namespace zelta {
namespace {

// The tray host is not reachable under a virtual display, so the handlers
// are driven directly here.
class TrayHandlers : public testing::Test {
protected:
    QByteArray log_contents() const {
        QFile file(QDir(dir.path()).filePath("logs/zelta-desktop.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    // The log's data folder is the temporary directory and its clock always returns 5, which is
    // why every expected log line starts with "[5]".
    LogWriter log{[this]() -> Result<QString> { return dir.path(); },
                  [] { return std::int64_t{5}; }};
    int shown = 0;
    std::vector<int> exits;
    // Declared after the log and the counters, so members built in declaration order have both
    // ready when the controller takes them.
    TrayController tray{
        log, {[this] { ++shown; }, [this](int code) { exits.push_back(code); }}, nullptr};
};

TEST_F(TrayHandlers, MenuItemsShowOrExitAndLog) {
    ASSERT_TRUE(tray.install().ok());
    tray.on_menu_item("tray_open");
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(exits.empty());
    tray.on_menu_item("tray_quit");
    EXPECT_EQ(exits, std::vector<int>{0});
    // An unknown id must neither call back nor add a log line, as the final log check shows.
    tray.on_menu_item("unknown");
    EXPECT_EQ(log_contents(), "[5] [INFO] tray_open\n[5] [INFO] tray_quit\n");
}

TEST_F(TrayHandlers, OnlyALeftClickShowsTheMainWindow) {
    ASSERT_TRUE(tray.install().ok());
    // Context, double and middle clicks are all expected to do nothing and log nothing; only
    // Trigger logs, at debug level.
    tray.on_activated(QSystemTrayIcon::Context);
    tray.on_activated(QSystemTrayIcon::DoubleClick);
    tray.on_activated(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(shown, 0);
    tray.on_activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(log_contents(), "[5] [DEBUG] tray_left_click\n");
}

TEST(TrayIcons, BothDecodeTo32PixelIcons) {
    for (const bool unread : {false, true}) {
        auto icon = decode_tray_icon(unread);
        ASSERT_TRUE(icon.ok()) << icon.error().message;
        EXPECT_FALSE(icon.value().availableSizes().isEmpty());
        EXPECT_EQ(icon.value().availableSizes().first(), QSize(32, 32));
    }
}

}  // namespace
}  // namespace zelta
