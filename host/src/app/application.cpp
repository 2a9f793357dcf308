/*
 * Builds and starts the desktop host. Application holds an Impl whose members are constructed in
 * declaration order, and start() fills in the rest in a fixed sequence. First it claims the single
 * instance and returns HandedOver if another process holds it. Then it creates the tray and builds
 * the web profile, which serves the embedded client through the asset scheme and injects the
 * bridge scripts. Next come the window manager, the detached windows and the registered commands,
 * then the main window, and last the setup that adds the menu and the tray.
 */
#include "app/application.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QMenu>
#include <QPixmap>
#include <QStandardPaths>
#include <QUrl>
#include <QWebEngineNotification>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlScheme>

#include "app/frameless_resizer.h"
#include "app/host_identity.h"
#include "app/host_window.h"
#include "app/log_writer.h"
#include "app/single_instance.h"
#include "app/tray_controller.h"
#include "app/window_manager.h"
#include "assets/asset_scheme_handler.h"
#include "assets/asset_table.h"
#include "assets/embedded_icons.h"
#include "bridge/bridge_script.h"
#include "bridge/command_registry.h"
#include "commands/core_commands.h"
#include "commands/host_commands.h"
#include "detached/detached_rules.h"
#include "detached/detached_state.h"
#include "detached/detached_windows.h"
#include "platform/data_key_provider.h"
#include "plugins/kv_store.h"
#include "plugins/kv_store_commands.h"
#include "plugins/notifications.h"

namespace zelta {
namespace {

// Serves as both the action's object name and the menu item id checked in on_menu_item; it is also
// logged when triggered.
constexpr char kToggleDevtoolsItem[] = "toggle_devtools";

// An unreadable resource gives an empty string, so the script built from it is empty.
QString read_resource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Start-up fails later with a clear message when the folder is unknown.
QString app_data_dir_or_empty() {
    auto dir = resolve_app_data_dir();
    return dir ? dir.value() : QString();
}

// An empty location from Qt becomes an Error.
Result<QString> resolve_downloads_dir() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (dir.isEmpty()) {
        return Error{"the platform names no downloads folder"};
    }
    return dir;
}

}  // namespace

// Host syntax gives the scheme's URLs a host part, with no default port.
void register_asset_scheme() {
    QWebEngineUrlScheme scheme(kAssetScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    // Not a local scheme: Chromium lets local documents change only the query
    // and fragment through the history API, and the client routes by path.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                    QWebEngineUrlScheme::ContentSecurityPolicyIgnored |
                    QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// Qt returns an empty string when it knows no folder; that becomes an Error. start, the log writer
// and the host commands all use it.
Result<QString> resolve_app_data_dir() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty()) {
        return Error{"the platform names no application data folder"};
    }
    return dir;
}

// Members are declared in the order they are built; each may use the ones
// above it, and they are destroyed in reverse.
struct Application::Impl {
    // Given the resolver and clock as functions, not their results.
    LogWriter log{&resolve_app_data_dir, &system_unix_seconds};
    TrayController* tray = nullptr;  // set in setup; owned by the QObject tree
    // The notifier exists before start creates the tray, so until then the tray check drops
    // messages.
    plugins::DesktopNotifier notifier;
    // Built with the folder that may be empty, when the platform names none.
    plugins::KeyValueStores stores;
    detached::DetachedWorkspaceWindowsState detachedState;
    std::unique_ptr<SingleInstance> singleInstance;
    bridge::CommandRegistry commands;
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<assets::AssetSchemeHandler> assetHandler;
    std::unique_ptr<WindowManager> windows;
    std::unique_ptr<detached::DetachedWindows> detachedWindows;
    std::unique_ptr<QMenu> viewMenu;

    explicit Impl(Application& owner)
        : notifier([this](const QString& title, const QString& body) {
              if (tray != nullptr) {
                  tray->show_message(title, body);
              }
          }),
          stores(app_data_dir_or_empty(),
                 platform::make_platform_data_key_provider(app_data_dir_or_empty())),
          owner_(owner) {}

    // The log writer's result is discarded; a failed log line does not stop the host.
    void info(std::string_view line) { (void)log.append_log_line(kLevelInfo, line); }

    // Returns whether the window may close. The main window is only hidden, so the host keeps
    // running. A detached window is reported to DetachedWindows before it closes.
    bool decide_close(HostWindow& window) {
        if (window.label() == QLatin1String(detached::kMainWindowLabel)) {
            info("window close requested -> hide");
            window.hide();
            return false;
        }
        if (detached::is_detached_label(window.label())) {
            detachedWindows->on_close_requested(window);
        }
        return true;
    }

    // Creates a named profile and adds a mark to its user agent. It installs the handler for the
    // embedded asset table and adds scripts that run at document creation, in the page's main
    // world and the top frame only.
    void build_profile() {
        profile = std::make_unique<QWebEngineProfile>(QStringLiteral("zelta"));
        profile->setHttpUserAgent(profile->httpUserAgent() + QLatin1Char(' ') +
                                  QString::fromLatin1(kUserAgentMark));
        assetHandler =
            std::make_unique<assets::AssetSchemeHandler>(assets::embedded_asset_table(), nullptr);
        profile->installUrlSchemeHandler(kAssetScheme, assetHandler.get());

        // The web channel library first, then the bridge that uses it; both
        // before any script of the page.
        const auto add_script = [this](const QString& name, const QString& source) {
            QWebEngineScript script;
            script.setName(name);
            script.setSourceCode(source);
            script.setInjectionPoint(QWebEngineScript::DocumentCreation);
            script.setWorldId(QWebEngineScript::MainWorld);
            script.setRunsOnSubFrames(false);
            profile->scripts()->insert(script);
        };
        add_script(QStringLiteral("zelta-webchannel"),
                   read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js")));
        add_script(QStringLiteral("zelta-bridge"), bridge::bridge_bootstrap_script());

        // The page's own notifications go through the desktop notifier too.
        profile->setNotificationPresenter(
            [this](std::unique_ptr<QWebEngineNotification> notification) {
                notifier.show(notification->title(), notification->message());
            });
    }

    // Dereferences tray and uses detachedWindows, so start calls it only after creating both.
    void register_commands() {
        commands::register_host_commands(
            commands, commands::HostCommandDeps{.log = log,
                                                .tray = *tray,
                                                .resolveAppDataDir = &resolve_app_data_dir,
                                                .resolveDownloadsDir = &resolve_downloads_dir,
                                                .openWithSystem = [](const QUrl& url) {
                                                    return QDesktopServices::openUrl(url);
                                                }});
        detachedWindows->register_commands(commands);
        commands::register_core_commands(commands);
        plugins::register_kv_store_commands(commands, stores);
        plugins::register_notification_commands(commands, notifier);
    }

    // The action is given to the window manager, so windows must exist before setup runs. Its
    // shortcut works application-wide.
    void install_menu() {
        viewMenu = std::make_unique<QMenu>(QStringLiteral("View"));
        viewMenu->setObjectName(QStringLiteral("view"));
        QAction* toggle = viewMenu->addAction(QStringLiteral("Toggle DevTools"));
        toggle->setObjectName(kToggleDevtoolsItem);
        toggle->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+I")));
        // The accelerator works in every window, menu bar shown or not.
        toggle->setShortcutContext(Qt::ApplicationShortcut);
        QObject::connect(toggle, &QAction::triggered, &owner_,
                         [this] { on_menu_item(QString::fromLatin1(kToggleDevtoolsItem)); });
        windows->set_window_actions({toggle});
    }

    void on_menu_item(const QString& itemId) {
        if (itemId == QLatin1String(kToggleDevtoolsItem)) {
            info(kToggleDevtoolsItem);
            windows->open_main_devtools();
        }
    }

    // A tray install failure is returned as it is, and start passes it on.
    Result<void> setup() {
        info("setup started");
        install_menu();
        if (auto installed = tray->install(); !installed) {
            return installed;
        }
        info("setup finished");
        return {};
    }

    Application& owner_;
};

Application::Application() : impl_(std::make_unique<Impl>(*this)) {}

Application::~Application() = default;

// The order matters: each step uses what the earlier ones built. If another instance holds the
// claim, start returns before creating any window or profile.
Result<Application::Start> Application::start() {
    Impl& d = *impl_;
    auto appData = resolve_app_data_dir();
    if (!appData) {
        return error_with_cause("failed to resolve app data dir", appData.error().message);
    }

    d.singleInstance = std::make_unique<SingleInstance>(appData.value(), this);
    // The activation callback uses d.windows, which start creates further down.
    const auto role = d.singleInstance->claim([&d] {
        d.info("single-instance activation");
        d.windows->show_main_window();
    });
    if (role == SingleInstance::Role::HandedOver) {
        return Start::HandedOver;
    }

    // If the embedded PNG does not decode, the default icon stays.
    QPixmap appIcon;
    if (appIcon.loadFromData(assets::app_icon_png(), "PNG")) {
        QApplication::setWindowIcon(QIcon(appIcon));
    }

    // Parented to the Application, so the QObject tree owns it; Impl keeps only a raw pointer.
    d.tray = new TrayController(
        d.log,
        TrayController::Actions{.showMainWindow = [&d] { d.windows->show_main_window(); },
                                .exitApplication = [](int code) { QCoreApplication::exit(code); }},
        this);
    d.build_profile();
    // Closing any window goes through decide_close.
    d.windows = std::make_unique<WindowManager>(
        *d.profile, d.commands, [&d](HostWindow& window) { return d.decide_close(window); }, this);
    d.detachedWindows =
        std::make_unique<detached::DetachedWindows>(*d.windows, d.detachedState, d.log);
    d.register_commands();
    // An event filter on the whole application, owned by the Application through its parent.
    qApp->installEventFilter(new FramelessResizer(this));

    // The main window exists before setup installs the menu and the tray.
    d.windows->create_main_window();
    if (auto setup = d.setup(); !setup) {
        return setup.error();
    }
    return Start::Running;
}

}  // namespace zelta
