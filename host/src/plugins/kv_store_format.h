#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include "common/result.h"

// The on-disk form of a key-value store: a JSON object {key: value} written
// with two-space indentation, whose values are sealed one by one.

namespace zelta::plugins {

// A sealed value is this prefix followed by base64(nonce ‖ ciphertext ‖ tag):
// AES-256-GCM with a 12-byte random nonce over the value's compact JSON text,
// authenticated together with the key name, so a value copied under another
// key no longer opens.
inline constexpr char kProtectedValuePrefix[] = "zelta-protected:v1:";

enum class JsonLayout {
    Compact,   // no white space at all
    Indented,  // two spaces per level, one member or element per line, final newline
};

// JSON text of any value, including scalars (which QJsonDocument cannot
// write on their own).
QByteArray json_text(const QJsonValue& value, JsonLayout layout);

// Whether a value read from a store file is in sealed form. Anything else is
// a value still in the clear.
bool is_protected_value(const QJsonValue& stored);

// Seals `value` stored under `key` with `dataKey` (32 bytes).
Result<QString> protect_value(const QByteArray& dataKey, const QString& key,
                              const QJsonValue& value);

// Opens a sealed value; fails with "failed to decrypt store value <key>" when
// the key is wrong, the text was altered or the value was moved from another
// key.
Result<QJsonValue> unprotect_value(const QByteArray& dataKey, const QString& key,
                                   const QString& stored);

}  // namespace zelta::plugins
