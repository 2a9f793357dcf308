#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace zelta::commands {

// Replaces each of " * / : < > ? \ | by "_", keeps every other character,
// trims white space; an empty result becomes "file.bin".
QString sanitize_file_name(const QString& name);

struct StemAndExtension {
    QString stem;
    QString extension;  // text after the last dot; empty when there is none
};

// Splits a file name the way path libraries do: a name that is only a
// leading-dot name (".env") is all stem and has no extension.
StemAndExtension split_file_name(const QString& name);

// A path in `folder` for `rawName` (sanitized) at which nothing exists yet:
// "name.ext", then "name (1).ext" … "name (999).ext", then
// "name-<unix milliseconds>" without extension. `exists` and `nowMillis` are
// injectable for tests.
QString unique_target_path(const QString& folder, const QString& rawName,
                           const std::function<bool(const QString&)>& exists,
                           const std::function<std::int64_t()>& nowMillis);

// The same with the real file system and clock.
QString unique_target_path(const QString& folder, const QString& rawName);

}  // namespace zelta::commands
