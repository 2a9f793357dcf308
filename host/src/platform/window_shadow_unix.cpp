#include "platform/window_shadow.h"

namespace zelta::platform {

// X11 and Wayland compositors decide on shadows for undecorated windows
// themselves; there is no per-window request to make.
void enable_window_shadow(QWidget&) {}

}  // namespace zelta::platform
