/*
 * Answers browser feature requests from a page. A feature is granted only when it appears in
 * kGrantedFeatures and the asking origin is exactly the client's own.
 */
#include "app/page_permissions.h"

#include <algorithm>
#include <iterator>

#include "app/host_identity.h"

namespace zelta {

bool is_app_security_origin(const QUrl& origin) {
    return origin.isValid() && origin.scheme() == QLatin1String(kAssetScheme) &&
           origin.host() == QLatin1String(kAssetHost) && origin.port() == -1 &&
           origin.userInfo().isEmpty() && (origin.path().isEmpty() || origin.path() == "/") &&
           !origin.hasQuery() && !origin.hasFragment();
}

QWebEnginePage::PermissionPolicy decide_feature_permission(const QUrl& origin,
                                                           QWebEnginePage::Feature feature) {
    const bool listed =
        std::any_of(std::begin(kGrantedFeatures), std::end(kGrantedFeatures),
                    [feature](const FeatureGrant& grant) { return grant.feature == feature; });
    // && binds tighter than ?:, so both tests must hold for a grant.
    return listed && is_app_security_origin(origin) ? QWebEnginePage::PermissionGrantedByUser
                                                    : QWebEnginePage::PermissionDeniedByUser;
}

}  // namespace zelta
