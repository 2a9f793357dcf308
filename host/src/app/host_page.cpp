#include "app/host_page.h"

#include <QDesktopServices>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include "app/host_identity.h"
#include "app/page_permissions.h"
#include "bridge/bridge_script.h"
#include "bridge/host_bridge.h"

namespace zelta {
namespace {

bool is_asset_origin(const QUrl& url) {
    return url.scheme() == QLatin1String(kAssetScheme) && url.host() == QLatin1String(kAssetHost);
}

bool is_external_address(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto") || scheme == QLatin1String("tel");
}

}  // namespace

HostPage::HostPage(QWebEngineProfile& profile, const bridge::CommandRegistry& commands,
                   QObject* parent)
    : QWebEnginePage(&profile, parent), bridge_(new bridge::HostBridge(commands, *this, this)) {
    auto* channel = new QWebChannel(this);
    channel->registerObject(QString::fromLatin1(bridge::kBridgeObjectName), bridge_);
    setWebChannel(channel, QWebEngineScript::MainWorld);
    // An incoming call rings, and the other side of a call is heard, before
    // the user has clicked anything in the window.
    settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            &HostPage::on_feature_permission_requested);
}

bool HostPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (!isMainFrame || is_asset_origin(url)) {
        return true;
    }
    // The top-level frame never leaves the client; a followed web link opens
    // in the system's browser instead.
    if (type == NavigationTypeLinkClicked && is_external_address(url)) {
        QDesktopServices::openUrl(url);
    }
    return false;
}

void HostPage::on_feature_permission_requested(const QUrl& origin, Feature feature) {
    setFeaturePermission(origin, feature, decide_feature_permission(origin, feature));
}

}  // namespace zelta
