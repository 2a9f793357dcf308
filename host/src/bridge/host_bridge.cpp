#include "bridge/host_bridge.h"

#include <QJsonDocument>
#include <QWebEnginePage>

#include "app/host_identity.h"
#include "common/json_text.h"

namespace zelta::bridge {
HostBridge::HostBridge(const CommandRegistry& commands, QWebEnginePage& page, QObject* parent)
    : QObject(parent), commands_(commands), page_(&page) {}

bool HostBridge::page_is_trusted() const {
    // Only the client served from the embedded assets may command the host;
    // a page that navigated elsewhere keeps the channel but not the rights.
    return page_ && page_->url().scheme() == QLatin1String(kAssetScheme) &&
           page_->url().host() == QLatin1String(kAssetHost);
}

void HostBridge::invoke(int requestId, const QString& command, const QString& argsJson) {
    QPointer<HostBridge> self(this);
    auto reply = [self, requestId](Result<QJsonValue> outcome) {
        if (!self) {
            return;  // the page went away before the command finished
        }
        if (outcome) {
            Q_EMIT self->commandFinished(requestId, true, json_text(outcome.value()));
        } else {
            Q_EMIT self->commandFinished(
                requestId, false, json_text(QString::fromStdString(outcome.error().message)));
        }
    };
    if (!page_is_trusted()) {
        reply(Error{"command " + command.toStdString() + " is not allowed from this page"});
        return;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(R"({"a":)") + argsJson.toUtf8() + QByteArray("}"), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        reply(Error{"invalid args for command " + command.toStdString() + ": " +
                    parseError.errorString().toStdString()});
        return;
    }
    commands_.dispatch(caller_, command, document.object().value(QStringLiteral("a")), reply);
}

}  // namespace zelta::bridge
