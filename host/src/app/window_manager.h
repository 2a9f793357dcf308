#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "app/host_window.h"
#include "common/result.h"

class QAction;
class QWebEngineProfile;
class QWebEngineView;

namespace zelta {
namespace bridge {
class CommandRegistry;
}

// Owns the host's windows, keyed by label: the main window for the whole run
// and the detached workspace windows while they are open. GUI thread only.
class WindowManager : public QObject {
    Q_OBJECT

public:
    WindowManager(QWebEngineProfile& profile, const bridge::CommandRegistry& commands,
                  HostWindow::CloseDecider decideClose, QObject* parent);
    ~WindowManager() override;

    HostWindow* find(const QString& label) const;
    HostWindow* main_window() const;

    // The main window on the index document: 1200×700, at least 400×300,
    // placed by the system, shown and focused.
    HostWindow& create_main_window();

    // A detached window on the index document with `initScript` run before
    // the page's scripts on every load: 1200×760, at least 480×320, centred.
    Result<HostWindow*> create_detached_window(const QString& label, const QString& title,
                                               const QString& initScript);

    // Show, un-minimise and focus the main window, if it exists.
    void show_main_window();

    // Actions whose shortcuts work in every host window, present and future.
    void set_window_actions(QList<QAction*> actions);

    // The main window's developer tools, opened in a window of their own.
    void open_main_devtools();

private:
    HostWindow& create_window(const QString& label, const QString& initScript);

    QWebEngineProfile& profile_;
    const bridge::CommandRegistry& commands_;
    HostWindow::CloseDecider decideClose_;
    std::unique_ptr<HostWindow> main_;              // lives for the whole run
    QMap<QString, QPointer<HostWindow>> detached_;  // close deletes them
    std::unique_ptr<QWebEngineView> devtools_;
    QList<QAction*> windowActions_;  // owned by the application menu
};

}  // namespace zelta
