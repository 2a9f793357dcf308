#pragma once

#include <QWebEnginePage>

namespace zelta {
namespace bridge {
class CommandRegistry;
class HostBridge;
}  // namespace bridge

// A client page: carries its own web channel and bridge object, keeps its
// top-level frame on the embedded-asset origin (web links go to the system
// browser instead), plays media without a click first and grants the client
// the features it uses (app/page_permissions.h).
class HostPage : public QWebEnginePage {
    Q_OBJECT

public:
    HostPage(QWebEngineProfile& profile, const bridge::CommandRegistry& commands, QObject* parent);

    bridge::HostBridge& host_bridge() { return *bridge_; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    void on_feature_permission_requested(const QUrl& origin, Feature feature);

    bridge::HostBridge* const bridge_;  // child of this page
};

}  // namespace zelta
