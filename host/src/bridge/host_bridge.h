#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "bridge/command_registry.h"

class QWebEnginePage;

namespace zelta::bridge {

// The one object a page sees on its web channel. Turns `invoke` calls into
// command dispatches and sends each outcome back as `commandFinished`. One
// bridge per page, so every call knows its calling window.
class HostBridge : public QObject {
    Q_OBJECT

public:
    HostBridge(const CommandRegistry& commands, QWebEnginePage& page, QObject* parent);

    // The window the page lives in; set once the window exists.
    void set_caller(CallContext caller) { caller_ = std::move(caller); }

public Q_SLOTS:
    // `argsJson` is the JSON text of the argument object.
    void invoke(int requestId, const QString& command, const QString& argsJson);

Q_SIGNALS:
    // `payloadJson`: the result's JSON text when `ok`, else the error text as
    // a JSON string.
    void commandFinished(int requestId, bool ok, const QString& payloadJson);

private:
    bool page_is_trusted() const;

    const CommandRegistry& commands_;
    QPointer<QWebEnginePage> page_;
    CallContext caller_;
};

}  // namespace zelta::bridge
