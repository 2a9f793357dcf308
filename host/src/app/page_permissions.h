#pragma once

#include <QUrl>
#include <QWebEnginePage>

// What a page gets when it asks for a browser feature (camera, microphone,
// notifications…). Web engine pages get none of them unless the host answers
// the request, so the answer is decided here: one table of the features the
// client uses, granted to the app's own origin and to nothing else.
namespace zelta {

struct FeatureGrant {
    QWebEnginePage::Feature feature;
    const char* use;  // what the client needs it for
};

// The features the client uses. Every other one (geolocation, mouse lock,
// screen capture) is refused, as is every request from another origin.
inline constexpr FeatureGrant kGrantedFeatures[] = {
    {QWebEnginePage::Notifications, "desktop notifications"},
    {QWebEnginePage::MediaAudioCapture, "the microphone in voice calls"},
    {QWebEnginePage::MediaVideoCapture, "the camera in video calls"},
    {QWebEnginePage::MediaAudioVideoCapture, "microphone and camera in video calls"},
};

// Whether `origin` is exactly the origin the client is served from
// (zelta://app, with or without the final slash): no port, no user, no path.
bool is_app_security_origin(const QUrl& origin);

// The answer to a page of `origin` asking for `feature`: granted for the
// features of kGrantedFeatures asked for by the app's own origin, refused
// otherwise.
QWebEnginePage::PermissionPolicy decide_feature_permission(const QUrl& origin,
                                                           QWebEnginePage::Feature feature);

}  // namespace zelta
