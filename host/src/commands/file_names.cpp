#include "commands/file_names.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>

namespace zelta::commands {

// Each forbidden character becomes "_" before trimming, so "../../etc/passwd" becomes
// ".._.._etc_passwd" with no separator left. A name made only of white space comes out empty and
// is replaced by "file.bin".
QString sanitize_file_name(const QString& name) {
    static const QString kForbidden = QStringLiteral("\"*/:<>?\\|");
    QString cleaned;
    cleaned.reserve(name.size());
    for (const QChar c : name) {
        cleaned.append(kForbidden.contains(c) ? QChar(u'_') : c);
    }
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty()) {
        return QStringLiteral("file.bin");
    }
    return cleaned;
}

StemAndExtension split_file_name(const QString& name) {
    // Without this case, lastIndexOf would find the dot at index 1 and split ".." into stem "."
    // and an empty extension.
    if (name == QStringLiteral("..")) {
        return {name, {}};
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) {
        // No dot, or only a leading one (".env").
        return {name, {}};
    }
    // A trailing dot gives an empty extension: "trailing." splits into "trailing" and "".
    return {name.left(dot), name.mid(dot + 1)};
}

// Tries the sanitized name first, then numbers the stem and keeps the extension, e.g. "photo
// (2).png". After "(999)" it falls back to the stem with the clock value and no extension. exists
// is called once per candidate in that order.
QString unique_target_path(const QString& folder, const QString& rawName,
                           const std::function<bool(const QString&)>& exists,
                           const std::function<std::int64_t()>& nowMillis) {
    const QDir dir(folder);
    const QString name = sanitize_file_name(rawName);
    const QString first = dir.filePath(name);
    if (!exists(first)) {
        return first;
    }
    StemAndExtension parts = split_file_name(name);
    if (parts.stem.isEmpty()) {
        parts.stem = QStringLiteral("file");
    }
    for (int i = 1; i <= 999; ++i) {
        QString candidate = parts.stem + QStringLiteral(" (%1)").arg(i);
        if (!parts.extension.isEmpty()) {
            // Names without an extension get no trailing dot, e.g. "notes (1)".
            candidate += u'.' + parts.extension;
        }
        const QString path = dir.filePath(candidate);
        if (!exists(path)) {
            return path;
        }
    }
    return dir.filePath(parts.stem + u'-' + QString::number(nowMillis()));
}

QString unique_target_path(const QString& folder, const QString& rawName) {
    const auto exists = [](const QString& path) {
        // A dangling link still counts as present, so it is never written
        // through.
        const QFileInfo info(path);
        // QFileInfo::exists follows links, so a dangling link reports false; isSymLink catches
        // that case.
        return info.exists() || info.isSymLink();
    };
    const auto now = [] {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
        // A clock before the Unix epoch would give a negative count, which is clamped to 0 so the
        // fallback name has no minus sign.
        return millis < 0 ? std::int64_t{0} : static_cast<std::int64_t>(millis);
    };
    return unique_target_path(folder, rawName, exists, now);
}

}  // namespace zelta::commands
