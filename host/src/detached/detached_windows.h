#pragma once

#include <QString>

#include "bridge/command_registry.h"
#include "common/result.h"

namespace zelta {
class HostWindow;
class LogWriter;
class WindowManager;
}  // namespace zelta

namespace zelta::detached {

class DetachedWorkspaceWindowsState;

// Opens, re-uses, syncs and returns detached workspace windows and handles
// their close requests, keeping the shared state and the log in step. GUI
// thread only; the state carries its own lock.
class DetachedWindows {
public:
    DetachedWindows(WindowManager& windows, DetachedWorkspaceWindowsState& state, LogWriter& log);

    // The three workspace commands.
    void register_commands(bridge::CommandRegistry& registry);

    Result<QString> open(const QString& documentId, const QString& route, const QString& title);
    Result<void> sync(const bridge::CallContext& caller, const QString& route,
                      const QString& title);
    Result<void> return_to_main(const bridge::CallContext& caller, const QString& route);

    // A close request on a window labelled "detached-…"; the close itself
    // always proceeds.
    void on_close_requested(const HostWindow& window);

    // Shows the main window and navigates it to `route` on the client origin.
    Result<void> navigate_main_window(const QString& route);

private:
    void log_info(const QString& line);
    void log_warn(const QString& line);

    WindowManager& windows_;
    DetachedWorkspaceWindowsState& state_;
    LogWriter& log_;
};

}  // namespace zelta::detached
