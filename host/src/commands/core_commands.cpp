/*
 * Registers the window and application commands every page gets: start_dragging begins a native
 * move of the calling window, and version and name answer the host identity constants. None of
 * them takes arguments, and each replies once, with null, a string or an error.
 */
#include "commands/core_commands.h"

#include <QJsonValue>
#include <QWidget>
#include <QWindow>

#include "app/host_identity.h"

namespace zelta::commands {

using bridge::CallContext;
using bridge::Reply;

void register_core_commands(bridge::CommandRegistry& registry) {
    registry.add({QStringLiteral("plugin:window|start_dragging"),
                  {},
                  [](const CallContext& caller, const QJsonObject&, Reply reply) {
                      // caller.window is a QPointer, so it is null once the window is destroyed;
                      // windowHandle can be null while no native window exists.
                      QWindow* handle = caller.window ? caller.window->windowHandle() : nullptr;
                      // startSystemMove returns false when the platform cannot start a move, which
                      // is also reported as an error.
                      if (handle == nullptr || !handle->startSystemMove()) {
                          reply(Error{"failed to start dragging the window"});
                          return;
                      }
                      reply(QJsonValue(QJsonValue::Null));
                  }});
    registry.add({QStringLiteral("plugin:app|version"),
                  {},
                  [](const CallContext&, const QJsonObject&, Reply reply) {
                      reply(QJsonValue(QString::fromLatin1(kProductVersion)));
                  }});
    registry.add({QStringLiteral("plugin:app|name"),
                  {},
                  [](const CallContext&, const QJsonObject&, Reply reply) {
                      reply(QJsonValue(QString::fromLatin1(kProductName)));
                  }});
}

}  // namespace zelta::commands
