/*
 * Serves the three workspace bridge commands and closes detached windows, with
 * DetachedWorkspaceWindowsState as the shared record keyed by window label. open derives the label
 * from the document id, reuses or creates the window and records its route. sync records the route
 * the calling page reports and retitles its window. return_to_main navigates the main window,
 * marks the caller as returned and closes it later. on_close_requested takes the entry and, unless
 * it was returned or has no route, sends the main window to that route.
 */
#include "detached/detached_windows.h"

#include <QJsonValue>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>

#include "app/host_window.h"
#include "app/log_writer.h"
#include "app/window_manager.h"
#include "detached/detached_rules.h"
#include "detached/detached_state.h"

namespace zelta::detached {

using bridge::ArgType;
using bridge::CallContext;
using bridge::Reply;

DetachedWindows::DetachedWindows(WindowManager& windows, DetachedWorkspaceWindowsState& state,
                                 LogWriter& log)
    : windows_(windows), state_(state), log_(log) {}

void DetachedWindows::log_info(const QString& line) {
    (void)log_.append_log_line(kLevelInfo, line.toStdString());
}

void DetachedWindows::log_warn(const QString& line) {
    (void)log_.append_log_line(kLevelWarn, line.toStdString());
}

void DetachedWindows::register_commands(bridge::CommandRegistry& registry) {
    registry.add({QStringLiteral("desktop_workspace_open_detached_window"),
                  {{QStringLiteral("documentId"), ArgType::String},
                   {QStringLiteral("route"), ArgType::String},
                   {QStringLiteral("title"), ArgType::String}},
                  [this](const CallContext&, const QJsonObject& args, Reply reply) {
                      // Runs after the bridge call returns, so the calling page
                      // is never blocked by window creation.
                      const QString documentId =
                          args.value(QStringLiteral("documentId")).toString();
                      const QString route = args.value(QStringLiteral("route")).toString();
                      const QString title = args.value(QStringLiteral("title")).toString();
                      // The zero-delay timer defers the work to the next event-loop pass. The
                      // values are captured by copy because args does not outlive the handler, and
                      // &windows_ is the context, so the call is dropped if that object is
                      // destroyed first.
                      QTimer::singleShot(0, &windows_, [this, documentId, route, title, reply] {
                          auto label = open(documentId, route, title);
                          if (!label) {
                              reply(label.error());
                              return;
                          }
                          reply(QJsonValue(label.value()));
                      });
                  }});
    registry.add(
        {QStringLiteral("desktop_workspace_sync_detached_window"),
         {{QStringLiteral("route"), ArgType::String}, {QStringLiteral("title"), ArgType::String}},
         [this](const CallContext& caller, const QJsonObject& args, Reply reply) {
             // Unlike open, sync and return_to_main run inside the handler, and success answers
             // JSON null.
             auto outcome = sync(caller, args.value(QStringLiteral("route")).toString(),
                                 args.value(QStringLiteral("title")).toString());
             reply(outcome ? Result<QJsonValue>(QJsonValue(QJsonValue::Null))
                           : Result<QJsonValue>(outcome.error()));
         }});
    registry.add({QStringLiteral("desktop_workspace_return_to_main"),
                  {{QStringLiteral("route"), ArgType::String}},
                  [this](const CallContext& caller, const QJsonObject& args, Reply reply) {
                      auto outcome =
                          return_to_main(caller, args.value(QStringLiteral("route")).toString());
                      reply(outcome ? Result<QJsonValue>(QJsonValue(QJsonValue::Null))
                                    : Result<QJsonValue>(outcome.error()));
                  }});
}

Result<QString> DetachedWindows::open(const QString& documentId, const QString& route,
                                      const QString& title) {
    // The same document id always gives the same label, so a second open for a document focuses
    // its existing window and creates no new one.
    const QString label = detached_window_label(documentId);
    // The script is built before any window is touched, so a failure here leaves every window
    // unchanged.
    auto script = detached_route_script(route);
    if (!script) {
        return script.error();
    }
    if (HostWindow* existing = windows_.find(label)) {
        existing->setWindowTitle(detached_window_title(title));
        // An existing page gets the script live; it then replaces its address only if it sits on
        // another route.
        existing->page().runJavaScript(script.value());
        // track replaces the entry, which also clears a returned mark left from earlier.
        if (auto tracked = state_.track(label, route); !tracked) {
            return tracked.error();
        }
        existing->bring_to_front();
        log_info(QStringLiteral("workspace_detach_focus_existing:%1:%2").arg(label, route));
        return label;
    }
    auto created =
        windows_.create_detached_window(label, detached_window_title(title), script.value());
    if (!created) {
        return error_with_cause("failed to create detached workspace window",
                                created.error().message);
    }
    // A new window's route is recorded only after creation has succeeded.
    if (auto tracked = state_.track(label, route); !tracked) {
        return tracked.error();
    }
    created.value()->raise();
    created.value()->activateWindow();
    log_info(QStringLiteral("workspace_detach_open:%1:%2").arg(label, route));
    return label;
}

Result<void> DetachedWindows::sync(const CallContext& caller, const QString& route,
                                   const QString& title) {
    // The route is recorded under the caller's label before the window is checked, so it is kept
    // even when the window has already gone.
    if (auto tracked = state_.track(caller.windowLabel, route); !tracked) {
        return tracked.error();
    }
    if (!caller.window) {
        return error_with_cause("failed to update detached window title",
                                "the calling window is gone");
    }
    caller.window->setWindowTitle(detached_window_title(title));
    return {};
}

Result<void> DetachedWindows::return_to_main(const CallContext& caller, const QString& route) {
    // Navigating comes first. If the main window is missing, nothing is marked and the detached
    // window stays open.
    if (auto navigated = navigate_main_window(route); !navigated) {
        return navigated;
    }
    // The returned mark makes the later close request skip its automatic navigation, so the main
    // window is not moved twice.
    if (auto marked = state_.mark_returned(caller.windowLabel); !marked) {
        return marked;
    }
    log_info(QStringLiteral("workspace_detach_return:%1:%2").arg(caller.windowLabel, route));
    // A call from the main window navigates it but never closes it.
    if (caller.windowLabel != QLatin1String(kMainWindowLabel)) {
        if (!caller.window) {
            return error_with_cause("failed to close detached window after return",
                                    "the window is gone");
        }
        // Closed after this command has answered its page.
        QPointer<QWidget> window = caller.window;
        // The QPointer and the timer context both guard against the window being destroyed before
        // the deferred close runs.
        QTimer::singleShot(0, window, [window] {
            if (window) {
                window->close();
            }
        });
    }
    return {};
}

void DetachedWindows::on_close_requested(const HostWindow& window) {
    const QString& label = window.label();
    // take removes the entry, so each window's close acts on its entry at most once.
    auto taken = state_.take(label);
    if (!taken) {
        log_warn(QStringLiteral("workspace_detach_close_state_failed:%1:%2")
                     .arg(label, QString::fromStdString(taken.error().message)));
        return;
    }
    const auto& entry = taken.value();
    // The window was never tracked, so there is nothing to reattach.
    if (!entry) {
        return;
    }
    if (entry->returned) {
        log_info(QStringLiteral("workspace_detach_close_skip_reattach:%1").arg(label));
        return;
    }
    // A whitespace-only route counts as no route.
    if (entry->route.trimmed().isEmpty()) {
        return;
    }
    // Failures are only logged, because the close goes ahead regardless.
    if (auto navigated = navigate_main_window(entry->route); !navigated) {
        log_warn(QStringLiteral("workspace_detach_auto_reattach_failed:%1:%2")
                     .arg(label, QString::fromStdString(navigated.error().message)));
        return;
    }
    log_info(QStringLiteral("workspace_detach_auto_reattach:%1:%2").arg(label, entry->route));
}

Result<void> DetachedWindows::navigate_main_window(const QString& route) {
    // The main window is shown before the lookup.
    windows_.show_main_window();
    HostWindow* main = windows_.main_window();
    if (main == nullptr) {
        return Error{"main window is not available"};
    }
    auto script = main_window_navigation_script(route);
    if (!script) {
        return error_with_cause("failed to serialize workspace route", script.error().message);
    }
    // runJavaScript is asynchronous, so success means the script was handed to the page, not that
    // navigation finished.
    main->page().runJavaScript(script.value());
    return {};
}

}  // namespace zelta::detached
