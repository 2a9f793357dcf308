/*
 * Checks the detached-window rules against fixed expectations: labels against reference digests,
 * title trimming, that the route script's embedded payload parses back to the exact route even for
 * hostile input, and the quoting in the main-window script. It also drives
 * DetachedWorkspaceWindowsState through its entry lifecycle and through a poisoned lock.
 */
#include "detached/detached_rules.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "detached/detached_state.h"

namespace zelta::detached {
namespace {

// Reference digests computed independently with a SipHash-1-3 (zero keys)
// hasher over the UTF-8 bytes followed by 0xFF.
TEST(DetachedWindowLabel, MatchesReferenceDigests) {
    struct Case {
        QString documentId;
        QString label;
    };
    // The cases cover an empty id, short and long ASCII ids, and a non-ASCII id whose UTF-8 form
    // takes more than one byte per character.
    const Case cases[] = {
        {"", "detached-30406ea523c53def"},
        {"chat:42", "detached-ba2df456842b4c69"},
        {"X", "detached-4ad27186085e961e"},
        {QString::fromUtf8("документ-ü"), "detached-84b6fe8efb4b7019"},
        {"a-much-longer-document-identifier-0123456789", "detached-0fe2048ea1648055"},
    };
    for (const Case& c : cases) {
        const QString label = detached_window_label(c.documentId);
        EXPECT_EQ(label, c.label) << c.documentId.toStdString();
        // 25 is the 9-character prefix plus 16 hex digits.
        EXPECT_EQ(label.size(), 25);
        EXPECT_TRUE(is_detached_label(label));
    }
    // The prefix test is purely textual, so the main window's label is rejected.
    EXPECT_FALSE(is_detached_label("main"));
}

TEST(DetachedWindowTitle, TrimsAndAppendsProductName) {
    struct Case {
        QString title, expected;
    };
    const Case cases[] = {
        {"Chat A", "Chat A - Zelta Messenger"},
        {"   ", "Zelta Messenger"},
        {"", "Zelta Messenger"},
        {"  Order #12 \n", "Order #12 - Zelta Messenger"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detached_window_title(c.title), c.expected) << c.title.toStdString();
    }
}

// The payload embedded in the script must parse back to the exact route,
// whatever the route holds.
TEST(DetachedRouteScript, EmbedsTheRouteAsJson) {
    // The routes include quotes, an ampersand, a line separator, closing script tags and text that
    // would escape a single-quoted string, and none of them may change the payload.
    const QString routes[] = {
        "/chat/42",
        "",
        "/work/contracts/7?tab=files&x=\"quoted\"",
        QString::fromUtf8("/chat/ü\u2028</script><script>alert(1)</script>"),
        "'); window.evil = 1; ('",
    };
    // Captures what lies between "var payload = " and the ";" that ends that line, which is the
    // compact JSON object.
    const QRegularExpression payloadLine(QStringLiteral("var payload = (.*);\\n"));
    for (const QString& route : routes) {
        auto script = detached_route_script(route);
        ASSERT_TRUE(script.ok());
        const auto match = payloadLine.match(script.value());
        ASSERT_TRUE(match.hasMatch()) << script.value().toStdString();
        const auto parsed = QJsonDocument::fromJson(match.captured(1).toUtf8());
        ASSERT_TRUE(parsed.isObject());
        EXPECT_EQ(parsed.object().value("route").toString(), route);
        // The payload must hold the route key and nothing else.
        EXPECT_EQ(parsed.object().size(), 1);
        // The router-facing parts of the script must stay the same whatever the route holds.
        EXPECT_TRUE(
            script.value().contains("window.history.replaceState(window.history.state, \"\", "
                                    "\"/desktop/detached?\" + query)"));
        EXPECT_TRUE(script.value().contains("new URLSearchParams({ route: payload.route })"));
        EXPECT_TRUE(script.value().contains("window.dispatchEvent(new PopStateEvent(\"popstate\""));
    }
}

TEST(MainWindowNavigationScript, QuotesTheRoute) {
    auto script = main_window_navigation_script("/chat/\"1\"");
    ASSERT_TRUE(script.ok());
    // The inner quotes are escaped, so the route stays a single JavaScript string literal.
    EXPECT_EQ(script.value(), "window.location.replace(\"/chat/\\\"1\\\"\");");
}

TEST(DetachedState, TracksReturnsAndRemovesEntries) {
    DetachedWorkspaceWindowsState state;
    ASSERT_TRUE(state.track("detached-a", "/chat/1").ok());
    // A second track on the same label overwrites the route and leaves returned false.
    ASSERT_TRUE(state.track("detached-a", "/chat/2").ok());  // replaces
    // Marking an unknown label creates an entry with an empty route.
    ASSERT_TRUE(state.mark_returned("detached-b").ok());     // creates

    auto a = state.take("detached-a");
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(a.value().has_value());
    EXPECT_EQ(a.value()->route, "/chat/2");
    EXPECT_FALSE(a.value()->returned);

    auto b = state.take("detached-b");
    ASSERT_TRUE(b.ok() && b.value().has_value());
    EXPECT_TRUE(b.value()->returned);
    EXPECT_EQ(b.value()->route, "");

    // take removes the entry, so a second take succeeds but finds nothing.
    auto gone = state.take("detached-a");
    ASSERT_TRUE(gone.ok());
    EXPECT_FALSE(gone.value().has_value());
}

TEST(DetachedState, UnusableLockFailsEveryOperation) {
    DetachedWorkspaceWindowsState state;
    // After poisoning, every locked operation must fail with the shared lock-error message and not
    // act on the map.
    state.lock_for_test().poison_for_test();
    const std::string expected = "failed to lock detached workspace window state";
    auto tracked = state.track("detached-a", "/x");
    ASSERT_FALSE(tracked.ok());
    EXPECT_EQ(tracked.error().message, expected);
    auto marked = state.mark_returned("detached-a");
    ASSERT_FALSE(marked.ok());
    EXPECT_EQ(marked.error().message, expected);
    auto taken = state.take("detached-a");
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error().message, expected);
}

}  // namespace
}  // namespace zelta::detached
