#pragma once

#include <QObject>
#include <memory>

#include "common/result.h"

namespace zelta {

// Builds and owns every long-lived object of the host, in dependency order,
// and wires the handlers between them. Lives on the GUI thread for the whole
// run.
class Application : public QObject {
    Q_OBJECT

public:
    Application();
    ~Application() override;

    enum class Start { Running, HandedOver };

    // Registers plug-ins, the shared state, the single-instance hand-over,
    // the handlers and the commands; opens the main window and runs the
    // setup step (menu, tray). Fails with the reason start-up must stop.
    Result<Start> start();

private:
    struct Impl;
    const std::unique_ptr<Impl> impl_;
};

// Registers the embedded-asset scheme; must run before the QApplication is
// created.
void register_asset_scheme();

// Per-user application data folder, or the reason it cannot be found.
Result<QString> resolve_app_data_dir();

}  // namespace zelta
