/*
 * Builds the values that tie a detached workspace window to its document and route: a stable label
 * hashed from the document id, a window title, the script that keeps a detached page on its route
 * and the script that moves the main window. Each function is pure and depends only on its
 * argument and the build constants. The window code uses the label both as the window's name and
 * as the key into the shared detached-window state.
 */
#include "detached/detached_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/host_identity.h"
#include "common/json_text.h"
#include "common/siphash.h"

namespace zelta::detached {
QString detached_window_label(const QString& documentId) {
    // The hash runs over the UTF-8 bytes plus a final 0xFF, a byte that never occurs in UTF-8
    // text. An empty id therefore hashes the single byte 0xFF.
    QByteArray bytes = documentId.toUtf8();
    bytes.append(static_cast<char>(0xff));
    const std::uint64_t digest = siphash13(
        0, 0, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // Field width 16, base 16 and '0' padding always give 16 lower-case hex digits, so every label
    // is the 9-character prefix plus 16 digits, 25 characters in all.
    return QString::fromLatin1(kDetachedLabelPrefix) +
           QStringLiteral("%1").arg(digest, 16, 16, QLatin1Char('0'));
}

bool is_detached_label(const QString& label) {
    return label.startsWith(QLatin1String(kDetachedLabelPrefix));
}

QString detached_window_title(const QString& title) {
    const QString trimmed = title.trimmed();
    // Blank or whitespace-only titles fall back to the product name alone; "  Order #12 \n"
    // becomes "Order #12" followed by " - " and the product name.
    if (trimmed.isEmpty()) {
        return QString::fromLatin1(kProductName);
    }
    return trimmed + QStringLiteral(" - ") + QString::fromLatin1(kProductName);
}

Result<QString> detached_route_script(const QString& route) {
    // The route goes in as a JSON object literal, so quotes, "</script>" or script text in the
    // route stay data inside the page.
    const QByteArray payload =
        QJsonDocument(QJsonObject{{QStringLiteral("route"), route}}).toJson(QJsonDocument::Compact);
    if (payload.isEmpty()) {
        return Error{"failed to serialize detached workspace payload: empty JSON"};
    }
    // The script replaces the address only when the path or query differs, so running it again on
    // a page already there does nothing and fires no popstate. For example, "/chat/42" becomes
    // "/desktop/detached?route=%2Fchat%2F42".
    return QStringLiteral(
               "(function () {\n"
               "  var payload = %1;\n"
               "  var query = new URLSearchParams({ route: payload.route }).toString();\n"
               "  var loc = window.location;\n"
               "  if (loc.pathname !== \"%2\" || loc.search !== \"?\" + query) {\n"
               "    window.history.replaceState(window.history.state, \"\", \"%2?\" + query);\n"
               // The page's router learns of the new address as of a move through history:
               // otherwise a redirect it makes later would write back the address it read first.
               "    window.dispatchEvent(new PopStateEvent(\"popstate\", "
               "{ state: window.history.state }));\n"
               "  }\n"
               "})();\n")
        .arg(QString::fromUtf8(payload), QString::fromLatin1(kDetachedRoutePath));
}

Result<QString> main_window_navigation_script(const QString& route) {
    // location.replace navigates without adding a history entry.
    return QStringLiteral("window.location.replace(%1);").arg(json_text(route));
}

}  // namespace zelta::detached
