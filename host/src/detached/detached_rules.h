#pragma once

#include <QString>

#include "common/result.h"

// The pure rules of detached workspace windows: labels, titles and the
// script that keeps a detached page on its route.
namespace zelta::detached {

inline constexpr char kDetachedLabelPrefix[] = "detached-";
inline constexpr char kMainWindowLabel[] = "main";
inline constexpr char kDetachedRoutePath[] = "/desktop/detached";

// "detached-" + 16 lower-case hex digits of SipHash-1-3 (zero keys) over the
// document id's UTF-8 bytes followed by 0xFF. Stable across runs.
QString detached_window_label(const QString& documentId);

bool is_detached_label(const QString& label);

// Trimmed title + " - Zelta Messenger", or "Zelta Messenger" when blank.
QString detached_window_title(const QString& title);

// Script run before the page's own scripts (and in live pages) that moves the
// page to "/desktop/detached?route=<route>" with history.replaceState unless
// it is already there, and tells the page's router with a popstate event.
Result<QString> detached_route_script(const QString& route);

// "window.location.replace(<route as JSON string>);"
Result<QString> main_window_navigation_script(const QString& route);

}  // namespace zelta::detached
