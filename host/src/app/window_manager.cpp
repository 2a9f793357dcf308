/*
 * Creates and tracks the host's web windows: create_window() builds a HostPage on the shared
 * profile and command registry, optionally injects an init script, and wraps the page in a
 * HostWindow whose bridge knows its label. The main window is held by main_ for the whole run,
 * while detached windows are entered in detached_ by label and leave it through their destroyed()
 * signal when closing deletes them. Shared window actions are stored, so windows created later
 * receive them too.
 */
#include "app/window_manager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "app/host_identity.h"
#include "app/host_page.h"
#include "bridge/host_bridge.h"
#include "detached/detached_rules.h"

namespace zelta {
namespace {

// Built once on first use from the asset origin; the main window and every detached window load
// this same document.
const QUrl& index_url() {
    static const QUrl url(QString::fromLatin1(kAssetOrigin) + QStringLiteral("/index.html"));
    return url;
}

}  // namespace

WindowManager::WindowManager(QWebEngineProfile& profile, const bridge::CommandRegistry& commands,
                             HostWindow::CloseDecider decideClose, QObject* parent)
    : QObject(parent),
      profile_(profile),
      commands_(commands),
      decideClose_(std::move(decideClose)) {}

WindowManager::~WindowManager() {
    // Deleting a window removes it from the map through its destroyed()
    // connection, so take the map out of the way first.
    const auto detached = std::exchange(detached_, {});
    // Entries whose window is already gone hold a null QPointer, and deleting null does nothing.
    for (const QPointer<HostWindow>& window : detached) {
        delete window.data();
    }
}

// The main window's label is checked first, so it shadows a detached entry with the same label; an
// unknown label gives nullptr.
HostWindow* WindowManager::find(const QString& label) const {
    if (main_ && label == main_->label()) {
        return main_.get();
    }
    const auto it = detached_.constFind(label);
    return it == detached_.constEnd() ? nullptr : it->data();
}

HostWindow* WindowManager::main_window() const { return main_.get(); }

HostWindow& WindowManager::create_window(const QString& label, const QString& initScript) {
    auto* page = new HostPage(profile_, commands_, nullptr);
    // The script is inserted at document creation, in the main world and the top frame only, so it
    // runs before the page's own scripts on each load of that page.
    if (!initScript.isEmpty()) {
        QWebEngineScript script;
        script.setName(QStringLiteral("zelta-window-init"));
        script.setSourceCode(initScript);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        page->scripts().insert(script);
    }
    auto* window = new HostWindow(label, page, decideClose_);
    window->addActions(windowActions_);
    // The bridge learns which window and label its calls come from before any document is loaded.
    page->host_bridge().set_caller(bridge::CallContext{window, label});
    window->setWindowTitle(QString::fromLatin1(kProductName));
    return *window;
}

HostWindow& WindowManager::create_main_window() {
    HostWindow& window = create_window(QString::fromLatin1(detached::kMainWindowLabel), {});
    // Ownership passes to main_, which keeps the window until the manager itself is destroyed.
    main_.reset(&window);
    window.setMinimumSize(400, 300);
    window.resize(1200, 700);
    window.page().load(index_url());
    window.show();
    window.activateWindow();
    return window;
}

Result<HostWindow*> WindowManager::create_detached_window(const QString& label,
                                                          const QString& title,
                                                          const QString& initScript) {
    // Labels are unique across the main window and all open detached windows; a duplicate is
    // refused before any page or window is created.
    if (find(label) != nullptr) {
        return Error{"a window labelled " + label.toStdString() + " already exists"};
    }
    HostWindow& window = create_window(label, initScript);
    window.setAttribute(Qt::WA_DeleteOnClose);
    window.setWindowTitle(title);
    window.setMinimumSize(480, 320);
    window.resize(1200, 760);
    // Without a primary screen the window keeps its default position; otherwise a 1200×760 frame
    // on a 1920×1040 available area centred at (960, 520) gets its top-left corner near (360,
    // 140).
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), window.size());
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    detached_.insert(label, &window);
    // The label is captured by value, so the entry can still be removed while the window is being
    // destroyed; the destructor empties the map first, so removals during shutdown hit an empty
    // map.
    connect(&window, &QObject::destroyed, this, [this, label] { detached_.remove(label); });
    window.page().load(index_url());
    window.show();
    return &window;
}

// The actions are added to every existing window and kept for create_window(); detached entries
// whose window is already deleted are skipped.
void WindowManager::set_window_actions(QList<QAction*> actions) {
    windowActions_ = std::move(actions);
    if (main_) {
        main_->addActions(windowActions_);
    }
    for (const QPointer<HostWindow>& window : std::as_const(detached_)) {
        if (window) {
            window->addActions(windowActions_);
        }
    }
}

void WindowManager::show_main_window() {
    if (main_) {
        main_->bring_to_front();
    }
}

void WindowManager::open_main_devtools() {
    if (!main_) {
        return;
    }
    // The DevTools view is made once and attached to the main page; later calls only show, raise
    // and focus it again.
    if (!devtools_) {
        devtools_ = std::make_unique<QWebEngineView>();
        devtools_->setWindowTitle(QStringLiteral("DevTools - ") +
                                  QString::fromLatin1(kProductName));
        devtools_->resize(1000, 700);
        main_->page().setDevToolsPage(devtools_->page());
    }
    devtools_->show();
    devtools_->raise();
    devtools_->activateWindow();
}

}  // namespace zelta
