#pragma once

class QWidget;

namespace zelta::platform {

// Asks the platform to draw its window shadow around an undecorated window,
// where it offers one.
void enable_window_shadow(QWidget& window);

}  // namespace zelta::platform
