// Entry point of the desktop host.
#include <QApplication>
#include <cstdio>

#include "app/application.h"
#include "app/host_identity.h"
#include "assets/asset_table.h"
#include "platform/stack_thread.h"

namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

struct HostContext {
    std::string failure;  // empty when the context is usable
};

// Checks the build-time configuration and registers what must exist before
// the application object: the asset scheme. Runs on its own thread with a
// large stack.
HostContext build_context() {
    HostContext context;
    if (zelta::assets::embedded_asset_table().find("/index.html") == nullptr) {
        context.failure = "the embedded client has no /index.html";
        return context;
    }
    zelta::register_asset_scheme();
    return context;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", zelta::kProductName, message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    HostContext context;
    auto built = zelta::platform::run_on_thread_with_stack(
        kContextStackBytes, [&context] { context = build_context(); });
    if (!built) {
        return fail("unable to create thread with 8MiB stack");
    }
    if (!context.failure.empty()) {
        return fail(context.failure);
    }

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(zelta::kApplicationId));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(zelta::kProductVersion));
    QGuiApplication::setQuitOnLastWindowClosed(false);

    zelta::Application host;
    auto started = host.start();
    if (!started) {
        return fail(started.error().message);
    }
    if (started.value() == zelta::Application::Start::HandedOver) {
        return 0;
    }
    return QApplication::exec();
}
