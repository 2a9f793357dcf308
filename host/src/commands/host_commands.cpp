/*
 * Registers the named host commands: logging, tray state, the calling window, and saving or
 * opening bytes sent by the page. Each handler captures what it needs from HostCommandDeps (the
 * log writer, the tray, directory resolvers and the system opener) and replies exactly once, with
 * null, a value or an Error. Window commands act on the caller's window from the CallContext, and
 * file commands sanitize names, pick a free path with unique_target_path and write through
 * write_file. checked_external_url and could_run_as_program decide which URLs and files may be
 * handed to the system.
 */
#include "commands/host_commands.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonValue>
#include <QUrl>
#include <QWidget>

#include "app/log_writer.h"
#include "app/tray_controller.h"
#include "commands/file_names.h"

namespace zelta::commands {
namespace {

using bridge::ArgSpec;
using bridge::ArgType;
using bridge::CallContext;
using bridge::CommandRegistry;
using bridge::Reply;

// Shared JSON null, the reply of commands that answer nothing.
const QJsonValue kNull = QJsonValue(QJsonValue::Null);

// Turns a Result<void> into a command reply: its error, or null on success.
Result<QJsonValue> null_or_error(const Result<void>& outcome) {
    if (!outcome) {
        return outcome.error();
    }
    return kNull;
}

// caller.window is a QPointer, so it becomes null once the window is destroyed; that case becomes
// an error with the command's own prefix.
Result<QWidget*> calling_window(const CallContext& caller, std::string_view errorPrefix) {
    if (!caller.window) {
        return error_with_cause(errorPrefix, "the calling window is gone");
    }
    return caller.window.data();
}

Result<QString> make_dir(const QString& path, std::string_view errorPrefix) {
    // QDir::mkpath creates any missing parents and also succeeds when the folder already exists.
    if (!QDir().mkpath(path)) {
        return error_with_cause(errorPrefix, "cannot create " + path.toStdString());
    }
    return path;
}

void register_log_commands(CommandRegistry& registry, const HostCommandDeps& deps) {
    // The handlers keep this raw pointer, so the LogWriter must outlive the registry that holds
    // them.
    LogWriter* const log = &deps.log;
    registry.add(
        {QStringLiteral("desktop_log_event"),
         {{QStringLiteral("message"), ArgType::String},
          {QStringLiteral("level"), ArgType::String, false}},
         [log](const CallContext&, const QJsonObject& args, Reply reply) {
             const QString message = args.value(QStringLiteral("message")).toString();
             const QJsonValue levelValue = args.value(QStringLiteral("level"));
             const QString levelText = levelValue.toString();
             // A missing or null level reaches normalize_log_level as a null pointer. Any other
             // non-string level never gets here, because check_arguments rejects it first.
             const QString level =
                 normalize_log_level(levelValue.isString() ? &levelText : nullptr);
             reply(null_or_error(log->append_log_line(level.toStdString(), message.toStdString())));
         }});
    registry.add({QStringLiteral("desktop_log_file_path"),
                  {},
                  [log](const CallContext&, const QJsonObject&, Reply reply) {
                      auto path = log->log_file_path();
                      if (!path) {
                          reply(path.error());
                          return;
                      }
                      reply(QJsonValue(QDir::toNativeSeparators(path.value())));
                  }});
    registry.add({QStringLiteral("desktop_is_pane_smoke_triggered"),
                  {},
                  [log](const CallContext&, const QJsonObject&, Reply reply) {
                      // ensure_log_dir supplies the folder that holds the trigger file; if it
                      // fails, its error is the reply.
                      auto dir = log->ensure_log_dir();
                      if (!dir) {
                          reply(dir.error());
                          return;
                      }
                      const QFileInfo trigger(QDir(dir.value()).filePath(kPaneSmokeTriggerFile));
                      // Checks the link as well as the target, so a trigger that is a dangling
                      // link still counts as present.
                      reply(QJsonValue(trigger.exists() || trigger.isSymLink()));
                  }});
    registry.add({QStringLiteral("desktop_clear_pane_smoke_trigger"),
                  {},
                  [log](const CallContext&, const QJsonObject&, Reply reply) {
                      auto dir = log->ensure_log_dir();
                      if (!dir) {
                          reply(dir.error());
                          return;
                      }
                      const QString path = QDir(dir.value()).filePath(kPaneSmokeTriggerFile);
                      const QFileInfo trigger(path);
                      // When there is nothing to remove, the command still succeeds with null, so
                      // clearing twice is not an error.
                      if (!trigger.exists() && !trigger.isSymLink()) {
                          reply(kNull);
                          return;
                      }
                      QFile file(path);
                      if (!file.remove()) {
                          reply(error_with_cause("failed to remove pane smoke trigger",
                                                 file.errorString().toStdString()));
                          return;
                      }
                      reply(kNull);
                  }});
}

void register_tray_commands(CommandRegistry& registry, const HostCommandDeps& deps) {
    TrayController* const tray = &deps.tray;
    // Answers null without asking for anything.
    registry.add({QStringLiteral("request_notification_permission_early"),
                  {},
                  [](const CallContext&, const QJsonObject&, Reply reply) { reply(kNull); }});
    registry.add({QStringLiteral("set_tray_unread_indicator"),
                  {{QStringLiteral("hasUnread"), ArgType::Boolean}},
                  [tray](const CallContext&, const QJsonObject& args, Reply reply) {
                      reply(null_or_error(
                          tray->set_unread(args.value(QStringLiteral("hasUnread")).toBool())));
                  }});
}

void register_window_commands(CommandRegistry& registry) {
    struct WindowCommand {
        const char* name;
        const char* errorPrefix;  // when the calling window is gone
        // act does the work on a live window and returns the reply value.
        std::function<QJsonValue(QWidget&)> act;
    };
    const WindowCommand commands[] = {
        {"desktop_window_minimize", "failed to minimize window",
         [](QWidget& window) {
             window.showMinimized();
             return kNull;
         }},
        {"desktop_window_is_maximized", "failed to read maximized state",
         [](QWidget& window) { return QJsonValue(window.isMaximized()); }},
        {"desktop_window_toggle_maximize", "failed to read maximized state",
         [](QWidget& window) {
             if (window.isMaximized()) {
                 window.showNormal();
                 // The reply is the new state: false after restoring, true after maximizing.
                 return QJsonValue(false);
             }
             window.showMaximized();
             return QJsonValue(true);
         }},
        {"desktop_window_close", "failed to request window close",
         [](QWidget& window) {
             // Closed after the reply: closing may destroy the calling page.
             QPointer<QWidget> target = &window;
             // Queued, so the close runs after the reply is sent. The QPointer check skips it if
             // the window was destroyed in the meantime.
             QMetaObject::invokeMethod(
                 target,
                 [target] {
                     if (target) {
                         target->close();
                     }
                 },
                 Qt::QueuedConnection);
             return kNull;
         }},
    };
    // Each lambda captures its WindowCommand by value, so the handlers stay valid after the local
    // array is gone.
    for (const WindowCommand& command : commands) {
        registry.add({QString::fromLatin1(command.name),
                      {},
                      [command](const CallContext& caller, const QJsonObject&, Reply reply) {
                          auto window = calling_window(caller, command.errorPrefix);
                          if (!window) {
                              reply(window.error());
                              return;
                          }
                          reply(command.act(*window.value()));
                      }});
    }
}

void register_file_commands(CommandRegistry& registry, const HostCommandDeps& deps) {
    // The resolver is copied into the handler so it does not depend on deps after registration.
    const auto downloads = deps.resolveDownloadsDir;
    registry.add(
        {QStringLiteral("desktop_save_bytes_to_downloads"),
         {{QStringLiteral("fileName"), ArgType::String}, {QStringLiteral("bytes"), ArgType::Bytes}},
         [downloads](const CallContext&, const QJsonObject& args, Reply reply) {
             auto folder = downloads();
             if (!folder) {
                 reply(error_with_cause("failed to resolve downloads dir", folder.error().message));
                 return;
             }
             // Creating the downloads folder is a no-op when it already exists.
             auto created = make_dir(folder.value(), "failed to create downloads dir");
             if (!created) {
                 reply(created.error());
                 return;
             }
             // The name is sanitized and numbered, so an existing file is never overwritten.
             const QString target = unique_target_path(
                 folder.value(), args.value(QStringLiteral("fileName")).toString());
             auto written =
                 write_file(target, bridge::bytes_argument(args, QStringLiteral("bytes")),
                            "failed to write file");
             if (!written) {
                 reply(written.error());
                 return;
             }
             // The reply is the path actually written, in native separators, which may differ from
             // the name sent.
             reply(QJsonValue(QDir::toNativeSeparators(target)));
         }});

    registry.add(
        {QStringLiteral("desktop_save_bytes_with_dialog"),
         {{QStringLiteral("fileName"), ArgType::String}, {QStringLiteral("bytes"), ArgType::Bytes}},
         [](const CallContext& caller, const QJsonObject& args, Reply reply) {
             // The dialog is modal to the calling window; the reply comes when
             // it closes, without blocking the event loop meanwhile.
             auto* dialog = new QFileDialog(caller.window.data());
             dialog->setAcceptMode(QFileDialog::AcceptSave);
             dialog->setFileMode(QFileDialog::AnyFile);
             dialog->setWindowModality(caller.window ? Qt::WindowModal : Qt::ApplicationModal);
             dialog->selectFile(
                 sanitize_file_name(args.value(QStringLiteral("fileName")).toString()));
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             // Decoded now, because args is only a reference for the duration of this call and the
             // dialog answers later.
             const QByteArray bytes = bridge::bytes_argument(args, QStringLiteral("bytes"));
             // The shared flag lets only the first of fileSelected and finished reply, so the
             // Reply runs exactly once.
             auto done = std::make_shared<bool>(false);
             // With the dialog as context object, both connections end when WA_DeleteOnClose
             // deletes the dialog.
             QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                              [reply, bytes, done](const QString& path) {
                                  *done = true;
                                  // Creates the chosen folder if it does not exist, so a path
                                  // typed into the dialog can still be written.
                                  const QString parent = QFileInfo(path).absolutePath();
                                  if (!parent.isEmpty()) {
                                      auto created =
                                          make_dir(parent, "failed to create target dir");
                                      if (!created) {
                                          reply(created.error());
                                          return;
                                      }
                                  }
                                  auto written = write_file(path, bytes, "failed to write file");
                                  if (!written) {
                                      reply(written.error());
                                      return;
                                  }
                                  reply(QJsonValue(QDir::toNativeSeparators(path)));
                              });
             QObject::connect(dialog, &QDialog::finished, dialog, [reply, done](int) {
                 if (!*done) {
                     *done = true;
                     // A cancelled dialog is not an error: the reply is null.
                     reply(kNull);
                 }
             });
             dialog->open();
         }});

    const auto openWithSystem = deps.openWithSystem;
    registry.add({QStringLiteral("desktop_open_external"),
                  {{QStringLiteral("url"), ArgType::String}},
                  [openWithSystem](const CallContext&, const QJsonObject& args, Reply reply) {
                      // Only addresses accepted by checked_external_url reach the system opener.
                      auto url = checked_external_url(args.value(QStringLiteral("url")).toString());
                      if (!url) {
                          reply(url.error());
                          return;
                      }
                      if (!openWithSystem(url.value())) {
                          reply(
                              Error{"failed to open external url: the system has no handler "
                                    "that could open it"});
                          return;
                      }
                      reply(kNull);
                  }});

    const auto appData = deps.resolveAppDataDir;
    registry.add(
        {QStringLiteral("desktop_open_bytes_with_default"),
         {{QStringLiteral("fileName"), ArgType::String}, {QStringLiteral("bytes"), ArgType::Bytes}},
         [appData, openWithSystem](const CallContext&, const QJsonObject& args, Reply reply) {
             auto root = appData();
             if (!root) {
                 reply(error_with_cause("failed to resolve app data dir", root.error().message));
                 return;
             }
             // Files opened this way are saved under the opened-files folder of the app data
             // directory, never in downloads.
             auto folder = make_dir(QDir(root.value()).filePath(kOpenedFilesFolder),
                                    "failed to create opened-files dir");
             if (!folder) {
                 reply(folder.error());
                 return;
             }
             const QString target = unique_target_path(
                 folder.value(), args.value(QStringLiteral("fileName")).toString());
             const QByteArray bytes = bridge::bytes_argument(args, QStringLiteral("bytes"));
             auto written = write_file(target, bytes, "failed to write temp open file");
             if (!written) {
                 reply(written.error());
                 return;
             }
             // A received program or script is kept but never started.
             if (could_run_as_program(target, bytes.left(4))) {
                 // Here the file stays on disk, and the error gives its path.
                 reply(Error{"failed to open file with default app: " +
                             QDir::toNativeSeparators(target).toStdString() +
                             " was saved but not opened, because it could run as a program"});
                 return;
             }
             // The file is handed over as a local-file URL, so the system picks the application by
             // file type.
             if (!openWithSystem(QUrl::fromLocalFile(target))) {
                 reply(
                     Error{"failed to open file with default app: the system has no "
                           "application for this file type"});
                 return;
             }
             reply(QJsonValue(QDir::toNativeSeparators(target)));
         }});
}

}  // namespace

Result<QUrl> checked_external_url(const QString& rawUrl) {
    const QString trimmed = rawUrl.trimmed();
    if (trimmed.isEmpty()) {
        return Error{"url is empty"};
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid()) {
        return error_with_cause("failed to open external url",
                                "invalid address: " + url.errorString().toStdString());
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
        scheme != QLatin1String("mailto") && scheme != QLatin1String("tel")) {
        return error_with_cause("failed to open external url",
                                "only http, https, mailto and tel addresses can be opened");
    }
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        url.host().isEmpty()) {
        return error_with_cause("failed to open external url", "the address has no host");
    }
    return url;
}

// True if the suffix after the last dot is in the list (case-insensitive, so "SETUP.EXE" counts).
// Also true if the content starts with "#!", an ELF header or "MZ", or if the file has any execute
// permission bit.
bool could_run_as_program(const QString& path, const QByteArray& leadingBytes) {
    static const QStringList kRunnableSuffixes = {
        // Windows programs, installers, shortcuts and script hosts
        "exe", "com", "scr", "pif", "cpl", "msi", "msp", "msc", "bat", "cmd", "ps1", "psm1", "vbs",
        "vbe", "js", "jse", "wsf", "wsh", "hta", "lnk", "reg", "jar", "appref-ms",
        // Unix programs, launchers and shell scripts
        "sh", "bash", "zsh", "csh", "ksh", "fish", "command", "desktop", "appimage", "run", "bin",
        "elf", "out", "deb", "rpm", "py", "pl", "rb"};
    const QFileInfo info(path);
    if (kRunnableSuffixes.contains(info.suffix().toLower())) {
        return true;
    }
    if (leadingBytes.startsWith("#!") ||
        leadingBytes.startsWith("\x7f"
                                "ELF") ||
        leadingBytes.startsWith("MZ")) {
        return true;
    }
    return info.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

Result<void> write_file(const QString& path, const QByteArray& bytes,
                        std::string_view errorPrefix) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return error_with_cause(errorPrefix, file.errorString().toStdString());
    }
    // A short write or a failed flush is reported with the file's error text; a file that failed
    // partway is not removed.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        return error_with_cause(errorPrefix, file.errorString().toStdString());
    }
    file.close();
    return {};
}

// Because add throws on a repeated name, every command registered by these groups must have a
// distinct name.
void register_host_commands(bridge::CommandRegistry& registry, HostCommandDeps deps) {
    register_log_commands(registry, deps);
    register_tray_commands(registry, deps);
    register_window_commands(registry);
    register_file_commands(registry, deps);
}

}  // namespace zelta::commands
