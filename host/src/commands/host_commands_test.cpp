/*
 * Exercises the host commands end to end through the command registry, calling them by name the
 * way a page would. The fixture registers them with a temporary home directory, a log writer and
 * tray whose app-data folder sits under that home, and a fake system opener that records every
 * address it gets and answers a switchable success flag. Tests read results back from disk, the
 * recorded addresses and the tray state, and they check error texts by prefix, because the cause
 * part after the prefix depends on the platform.
 */
#include "commands/host_commands.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUrl>

#include "app/log_writer.h"
#include "app/tray_controller.h"
#include "bridge/command_registry.h"

namespace zelta::commands {
namespace {

using bridge::CallContext;

// Member order matters: home is declared before log, tray and registry, so the lambdas that call
// appData() only run once the temporary directory exists.
class HostCommandsTest : public testing::Test {
protected:
    HostCommandsTest() {
        // Registration runs in the constructor body, after every member is built, so the deps
        // refer to a live log writer and tray.
        register_host_commands(
            registry,
            HostCommandDeps{.log = log,
                            .tray = tray,
                            .resolveAppDataDir = [this]() -> Result<QString> { return appData(); },
                            .resolveDownloadsDir = [this]() -> Result<QString> {
                                // The Downloads folder is only named here, not created; the
                                // argument test relies on it staying absent until a save succeeds.
                                return QDir(home.path()).filePath("Downloads");
                            },
                            .openWithSystem =
                                [this](const QUrl& url) {
                                    // Recording before answering lets a test see that the opener
                                    // was reached even when systemOpens makes it refuse.
                                    opened.push_back(url);
                                    return systemOpens;
                                }});
    }

    QString appData() const { return QDir(home.path()).filePath("appdata"); }

    // Runs a command and answers its synchronous outcome.
    Result<QJsonValue> call(const QString& command, const QJsonObject& args = {}) {
        // dispatch replies through a callback; only a reply delivered before dispatch returns is
        // captured, and anything later yields the placeholder error, which fails any ok() check.
        std::optional<Result<QJsonValue>> outcome;
        registry.dispatch(CallContext{}, command, args,
                          [&outcome](Result<QJsonValue> r) { outcome.emplace(std::move(r)); });
        if (!outcome) {
            return Error{"<no synchronous reply>"};
        }
        return *outcome;
    }

    // Each byte goes out as an unsigned integer from 0 to 255, so '\x89' becomes 137 rather than
    // -119, the same range the commands accept.
    static QJsonArray bytes(const QByteArray& data) {
        QJsonArray array;
        for (const char c : data) {
            array.append(static_cast<int>(static_cast<unsigned char>(c)));
        }
        return array;
    }

    QByteArray read(const QString& path) const {
        QFile file(path);
        // The sentinel makes a missing file compare unequal to any expected content, including
        // empty content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir home;
    // The clock always answers 7, which is why every expected log line starts with "[7]".
    LogWriter log{[this]() -> Result<QString> { return appData(); },
                  [] { return std::int64_t{7}; }};
    // The tray is built but not installed; the tray test depends on that to see the unavailable
    // error first.
    TrayController tray{log, {[] {}, [](int) {}}, nullptr};
    bridge::CommandRegistry registry;
    std::vector<QUrl> opened;
    bool systemOpens = true;
};

TEST_F(HostCommandsTest, LogEventNormalisesLevelAndKeepsMessage) {
    ASSERT_TRUE(call("desktop_log_event", {{"message", " a\nb "}, {"level", " debug "}}).ok());
    ASSERT_TRUE(call("desktop_log_event", {{"message", "plain"}}).ok());
    ASSERT_TRUE(call("desktop_log_event", {{"message", "blank"}, {"level", "  "}}).ok());
    // Only the level is trimmed and upper-cased, and it falls back to INFO when missing or blank;
    // the message keeps its leading space and inner newline, hence the double space after [DEBUG].
    EXPECT_EQ(read(appData() + "/logs/zelta-desktop.log"),
              "[7] [DEBUG]  a\nb \n[7] [INFO] plain\n[7] [INFO] blank\n");
}

TEST_F(HostCommandsTest, LogFilePathCreatesTheFolderButNotTheFile) {
    auto path = call("desktop_log_file_path");
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(path.value().toString(),
              QDir::toNativeSeparators(appData() + "/logs/zelta-desktop.log"));
    EXPECT_TRUE(QDir(appData() + "/logs").exists());
    // Asking for the path creates the logs folder but leaves the log file itself unwritten.
    EXPECT_FALSE(QFile::exists(appData() + "/logs/zelta-desktop.log"));
}

TEST_F(HostCommandsTest, PaneSmokeTriggerIsReportedAndCleared) {
    auto before = call("desktop_is_pane_smoke_triggered");
    ASSERT_TRUE(before.ok());
    EXPECT_EQ(before.value(), QJsonValue(false));
    // Even a plain query creates the logs folder, so the trigger file can be dropped in without
    // preparing anything.
    EXPECT_TRUE(QDir(appData() + "/logs").exists());

    QFile trigger(appData() + "/logs/pane-smoke.trigger");
    ASSERT_TRUE(trigger.open(QIODevice::WriteOnly));
    trigger.close();
    EXPECT_EQ(call("desktop_is_pane_smoke_triggered").value(), QJsonValue(true));
    ASSERT_TRUE(call("desktop_clear_pane_smoke_trigger").ok());
    EXPECT_FALSE(trigger.exists());
    // Clearing when no trigger exists is still reported as success.
    EXPECT_TRUE(call("desktop_clear_pane_smoke_trigger").ok());  // absent: still fine
}

TEST_F(HostCommandsTest, SaveToDownloadsNeverOverwrites) {
    const QJsonObject args{{"fileName", "photo.png"}, {"bytes", bytes("\x89PNG")}};
    auto first = call("desktop_save_bytes_to_downloads", args);
    auto second = call("desktop_save_bytes_to_downloads",
                       {{"fileName", "photo.png"}, {"bytes", bytes("two")}});
    ASSERT_TRUE(first.ok() && second.ok());
    const QString downloads = QDir(home.path()).filePath("Downloads");
    EXPECT_EQ(first.value().toString(), QDir::toNativeSeparators(downloads + "/photo.png"));
    // A name that already exists gets " (1)" inserted before the extension, and the first file
    // keeps its bytes.
    EXPECT_EQ(second.value().toString(), QDir::toNativeSeparators(downloads + "/photo (1).png"));
    EXPECT_EQ(read(downloads + "/photo.png"), "\x89PNG");
    EXPECT_EQ(read(downloads + "/photo (1).png"), "two");
}

TEST_F(HostCommandsTest, ArgumentsAreCheckedBeforeRunning) {
    struct Case {
        const char* command;
        QJsonObject args;
    };
    // In order: missing fileName; bytes of 256, -1 and 1.5; a string where an array is expected; a
    // numeric fileName; a string and a missing value for hasUnread; a missing message; a numeric
    // level; a null url.
    const Case cases[] = {
        {"desktop_save_bytes_to_downloads", {{"bytes", QJsonArray{1}}}},
        {"desktop_save_bytes_to_downloads", {{"fileName", "a"}, {"bytes", QJsonArray{256}}}},
        {"desktop_save_bytes_to_downloads", {{"fileName", "a"}, {"bytes", QJsonArray{-1}}}},
        {"desktop_save_bytes_to_downloads", {{"fileName", "a"}, {"bytes", QJsonArray{1.5}}}},
        {"desktop_save_bytes_to_downloads", {{"fileName", "a"}, {"bytes", "AQID"}}},
        {"desktop_save_bytes_to_downloads", {{"fileName", 3}, {"bytes", QJsonArray{}}}},
        {"set_tray_unread_indicator", {{"hasUnread", "true"}}},
        {"set_tray_unread_indicator", {}},
        {"desktop_log_event", {{"level", "INFO"}}},
        {"desktop_log_event", {{"message", "x"}, {"level", 5}}},
        {"desktop_open_external", {{"url", QJsonValue::Null}}},
    };
    for (const Case& c : cases) {
        auto outcome = call(c.command, c.args);
        ASSERT_FALSE(outcome.ok()) << c.command;
        EXPECT_EQ(outcome.error().message.rfind("invalid args for command ", 0), 0u)
            << outcome.error().message;
    }
    // None of the rejected calls touched the disk or reached the system opener.
    EXPECT_FALSE(QDir(QDir(home.path()).filePath("Downloads")).exists());
    EXPECT_TRUE(opened.empty());
    // An unknown name has its own text, without the invalid-args prefix.
    EXPECT_EQ(call("no_such_command").error().message, "command no_such_command not found");
}

TEST_F(HostCommandsTest, OpenExternalHandsOnlyWebMailAndPhoneAddresses) {
    struct Case {
        QString url;
        std::string error;  // empty: opened
    };
    // Schemes are matched without regard to case (TEL); an https address with no host is refused,
    // as are file, the app's own scheme, javascript and smb, all before reaching the opener.
    const Case cases[] = {
        {"  https://example.org/a?b=1  ", ""},
        {"http://example.org", ""},
        {"mailto:someone@example.org", ""},
        {"TEL:+123456", ""},
        {"   ", "url is empty"},
        {"file:///etc/passwd", "failed to open external url: "},
        {"zelta://app/index.html", "failed to open external url: "},
        {"javascript:alert(1)", "failed to open external url: "},
        {"smb://host/share", "failed to open external url: "},
        {"https://", "failed to open external url: "},
    };
    for (const Case& c : cases) {
        opened.clear();
        auto outcome = call("desktop_open_external", {{"url", c.url}});
        if (c.error.empty()) {
            ASSERT_TRUE(outcome.ok()) << c.url.toStdString() << " " << outcome.error().message;
            ASSERT_EQ(opened.size(), 1u);
            // The opener receives the trimmed address, not the padded one.
            EXPECT_EQ(opened[0].toString(), QUrl(c.url.trimmed()).toString());
        } else {
            ASSERT_FALSE(outcome.ok()) << c.url.toStdString();
            EXPECT_EQ(outcome.error().message.rfind(c.error, 0), 0u) << outcome.error().message;
            EXPECT_TRUE(opened.empty());
        }
    }
    // With the handler refusing, an accepted address still fails, with the same prefix as a
    // refused scheme.
    systemOpens = false;
    auto refused = call("desktop_open_external", {{"url", "https://example.org"}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message.rfind("failed to open external url: ", 0), 0u);
}

TEST_F(HostCommandsTest, OpenBytesKeepsProgramsButNeverStartsThem) {
    struct Case {
        QString fileName;
        QByteArray content;
        bool opens;
    };
    // Refusals come from the extension (matched without regard to case, as run.BAT shows), a
    // shebang line, ELF leading bytes or MZ leading bytes, whatever the extension says.
    const Case cases[] = {
        {"invoice.pdf", "%PDF-1.7", true},
        {"setup.exe", "whatever", false},
        {"run.BAT", "echo", false},
        {"tool.ps1", "x", false},
        {"start.sh", "echo hi", false},
        {"app.desktop", "[Desktop Entry]", false},
        {"Thing.AppImage", "x", false},
        {"notes.txt", "#!/bin/sh\nrm -rf ~", false},
        {"image.png",
         "\x7f"
         "ELF\x02",
         false},
        {"doc.txt", "MZ\x90\x00", false},
    };
    for (const Case& c : cases) {
        opened.clear();
        auto outcome = call("desktop_open_bytes_with_default",
                            {{"fileName", c.fileName}, {"bytes", bytes(c.content)}});
        // The bytes are written under opened-files in every case, including the refused ones.
        const QString expectedPath = QDir(appData()).filePath("opened-files/" + c.fileName);
        EXPECT_EQ(read(expectedPath), c.content) << c.fileName.toStdString();
        if (c.opens) {
            ASSERT_TRUE(outcome.ok()) << outcome.error().message;
            EXPECT_EQ(outcome.value().toString(), QDir::toNativeSeparators(expectedPath));
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0], QUrl::fromLocalFile(expectedPath));
        } else {
            ASSERT_FALSE(outcome.ok()) << c.fileName.toStdString();
            EXPECT_EQ(outcome.error().message.rfind("failed to open file with default app: ", 0),
                      0u);
            // The failure text also tells the page that the file was kept on disk.
            EXPECT_NE(outcome.error().message.find("saved but not opened"), std::string::npos);
            EXPECT_TRUE(opened.empty()) << c.fileName.toStdString();
        }
    }
}

TEST_F(HostCommandsTest, TrayIndicatorNeedsTheTrayAndSwapsIcons) {
    auto missing = call("set_tray_unread_indicator", {{"hasUnread", true}});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "tray icon is not available");

    ASSERT_TRUE(tray.install().ok());
    ASSERT_TRUE(call("set_tray_unread_indicator", {{"hasUnread", true}}).ok());
    EXPECT_TRUE(tray.showing_unread());
    // Setting the same state twice is accepted and leaves the icon unchanged.
    ASSERT_TRUE(call("set_tray_unread_indicator", {{"hasUnread", true}}).ok());
    EXPECT_TRUE(tray.showing_unread());
    ASSERT_TRUE(call("set_tray_unread_indicator", {{"hasUnread", false}}).ok());
    EXPECT_FALSE(tray.showing_unread());
}

// The default CallContext carries no window, so each window command reports its own prefix
// followed by the same cause.
TEST_F(HostCommandsTest, WindowCommandsWithoutAWindowFailWithTheirText) {
    EXPECT_EQ(call("desktop_window_minimize").error().message,
              "failed to minimize window: the calling window is gone");
    EXPECT_EQ(call("desktop_window_is_maximized").error().message,
              "failed to read maximized state: the calling window is gone");
    EXPECT_EQ(call("desktop_window_close").error().message,
              "failed to request window close: the calling window is gone");
}

}  // namespace
}  // namespace zelta::commands
