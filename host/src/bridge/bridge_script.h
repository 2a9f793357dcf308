#pragma once

#include <QString>

namespace zelta::bridge {

// Name under which each page's bridge object is published on its web channel.
inline constexpr char kBridgeObjectName[] = "zeltaHost";

// The script injected before the page's own scripts in every host window. It
// sets the desktop signs the client detects — `window.__ZELTA_DESKTOP__ ===
// true` and the object `window.__ZELTA_HOST__` — and exposes
// `window.__ZELTA_HOST__.invoke(command, args)`, a Promise resolving with the
// command's JSON result or rejecting with its error text. Calls made before
// the web channel is connected are queued. `qwebchannel.js` must run first.
QString bridge_bootstrap_script();

}  // namespace zelta::bridge
