#include <dwmapi.h>
#include <windows.h>

#include <QWidget>

#include "platform/window_shadow.h"

namespace zelta::platform {

// A one-pixel frame extension makes DWM draw its shadow around a window
// without system frame.
void enable_window_shadow(QWidget& window) {
    const MARGINS margins{1, 1, 1, 1};
    DwmExtendFrameIntoClientArea(reinterpret_cast<HWND>(window.winId()), &margins);
}

}  // namespace zelta::platform
