#pragma once

// Build-time identity of the desktop host and the origin its pages load from.

namespace zelta {

inline constexpr char kProductName[] = "Zelta Messenger";
inline constexpr char kProductVersion[] = ZELTA_VERSION;
inline constexpr char kProductDescription[] = "A cross-platform messenger application";
// Folder name of the per-user application data folder.
inline constexpr char kApplicationId[] = "zelta-messenger";

// Every window loads the client from one secure custom-scheme origin:
// zelta://app/...
inline constexpr char kAssetScheme[] = "zelta";
inline constexpr char kAssetHost[] = "app";
inline constexpr char kAssetOrigin[] = "zelta://app";

// Mark appended to the web view's user agent; the client's runtime detection
// looks for it.
inline constexpr char kUserAgentMark[] = "ZeltaDesktop/" ZELTA_VERSION;

}  // namespace zelta
