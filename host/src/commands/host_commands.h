#pragma once

#include <QString>
#include <functional>

#include "bridge/command_registry.h"
#include "common/result.h"

class QUrl;

namespace zelta {
class LogWriter;
class TrayController;
}  // namespace zelta

namespace zelta::commands {

inline constexpr char kPaneSmokeTriggerFile[] = "pane-smoke.trigger";
inline constexpr char kOpenedFilesFolder[] = "opened-files";

// What the file, log, tray and window commands reach outside themselves.
struct HostCommandDeps {
    LogWriter& log;
    TrayController& tray;
    std::function<Result<QString>()> resolveAppDataDir;
    std::function<Result<QString>()> resolveDownloadsDir;
    // Hands an address or a local file to the system's default handler.
    std::function<bool(const QUrl&)> openWithSystem;
};

// Registers the fourteen commands that are not about detached windows.
void register_host_commands(bridge::CommandRegistry& registry, HostCommandDeps deps);

// Addresses a page may hand to the system: http, https, mailto and tel.
// Answers the trimmed address or the command's error text.
Result<QUrl> checked_external_url(const QString& rawUrl);

// Whether a received file could run as a program when opened with its
// default action: by extension, by its leading bytes, or by its mode.
bool could_run_as_program(const QString& path, const QByteArray& leadingBytes);

// Writes all bytes, replacing the file; `errorPrefix` names the failure.
Result<void> write_file(const QString& path, const QByteArray& bytes, std::string_view errorPrefix);

}  // namespace zelta::commands
