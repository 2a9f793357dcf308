#pragma once

// The application mark as PNG files compiled into the executable (drawn at
// build time by host/tools/draw_icons). Each call answers the file's bytes
// without copying them; decoding is the caller's job.

#include <QByteArray>

namespace zelta::assets {

// 32 x 32 RGBA tray icon; with `unread`, the mark with a red dot in a white
// ring in its top-right corner.
QByteArray tray_icon_png(bool unread);

// 256 x 256 RGBA application icon.
QByteArray app_icon_png();

}  // namespace zelta::assets
