#include "app/page_permissions.h"

#include <gtest/gtest.h>

#include <QMetaEnum>
#include <algorithm>
#include <iterator>

namespace zelta {
namespace {

using Page = QWebEnginePage;

// The three capture features used by the client's calls.
constexpr Page::Feature kMediaCapture[] = {Page::MediaAudioCapture, Page::MediaVideoCapture,
                                           Page::MediaAudioVideoCapture};

TEST(PagePermissions, GrantsMicrophoneAndCameraToTheAppOrigin) {
    for (const char* origin : {"zelta://app", "zelta://app/"}) {
        for (const Page::Feature feature : kMediaCapture) {
            EXPECT_EQ(decide_feature_permission(QUrl(QString::fromLatin1(origin)), feature),
                      Page::PermissionGrantedByUser)
                << origin << " feature " << feature;
        }
    }
}

TEST(PagePermissions, KeepsNotificationsGrantedToTheAppOrigin) {
    EXPECT_EQ(decide_feature_permission(QUrl("zelta://app/"), Page::Notifications),
              Page::PermissionGrantedByUser);
    EXPECT_EQ(decide_feature_permission(QUrl("https://example.com/"), Page::Notifications),
              Page::PermissionDeniedByUser);
}

TEST(PagePermissions, RefusesEveryOtherOrigin) {
    // Each entry differs from the app origin in one part (scheme, host, port, user or path), or is
    // no origin of that scheme at all.
    const char* const others[] = {
        "https://example.com/",
        "http://127.0.0.1:8787/",
        "zelta://evil/",
        "zelta://app.evil/",
        "zelta://app:8080/",
        "zelta://user@app/",
        "zelta://app/index.html",
        "ZELTA-x://app/",
        "file:///index.html",
        "about:blank",
        "null",
        "",
        "http://app/",
        "zeltaa://app/",
    };
    for (const char* origin : others) {
        for (const Page::Feature feature : kMediaCapture) {
            EXPECT_EQ(decide_feature_permission(QUrl(QString::fromLatin1(origin)), feature),
                      Page::PermissionDeniedByUser)
                << origin << " feature " << feature;
        }
    }
}

TEST(PagePermissions, RefusesFeaturesTheClientDoesNotUseEvenToTheAppOrigin) {
    const QMetaEnum features = QMetaEnum::fromType<Page::Feature>();
    int refused = 0;
    // QMetaEnum walks every value the Feature enum declares, so the test covers the whole enum
    // rather than a hand-written list. Listed values are skipped because they are granted.
    for (int i = 0; i < features.keyCount(); ++i) {
        const auto feature = static_cast<Page::Feature>(features.value(i));
        const bool listed =
            std::any_of(std::begin(kGrantedFeatures), std::end(kGrantedFeatures),
                        [feature](const FeatureGrant& grant) { return grant.feature == feature; });
        if (listed) {
            continue;
        }
        EXPECT_EQ(decide_feature_permission(QUrl("zelta://app/"), feature),
                  Page::PermissionDeniedByUser)
            << features.key(i);
        ++refused;
    }
    // Geolocation, mouse lock and both kinds of screen capture at least.
    EXPECT_GE(refused, 4);
    // The loop above skips listed features, so these four are also checked by name. Putting any of
    // them into kGrantedFeatures makes this fail.
    for (const Page::Feature feature :
         {Page::Geolocation, Page::MouseLock, Page::DesktopVideoCapture,
          Page::DesktopAudioVideoCapture}) {
        EXPECT_EQ(decide_feature_permission(QUrl("zelta://app/"), feature),
                  Page::PermissionDeniedByUser)
            << feature;
    }
}

}  // namespace
}  // namespace zelta
