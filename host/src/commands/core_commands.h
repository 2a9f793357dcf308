#pragma once

#include "bridge/command_registry.h"

namespace zelta::commands {

// Window and application services every page gets besides the named host
// commands: moving an undecorated window from the page's own title bar and
// the application's identity.
//   "plugin:window|start_dragging"  → null (call on a primary-button press)
//   "plugin:app|version"            → "1.0.4"
//   "plugin:app|name"               → "Zelta Messenger"
void register_core_commands(bridge::CommandRegistry& registry);

}  // namespace zelta::commands
