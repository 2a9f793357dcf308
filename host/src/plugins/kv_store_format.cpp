/*
 * Writes JSON text in a fixed layout, and seals or opens single store values with OpenSSL
 * AES-256-GCM. The writer walks objects and arrays recursively and takes the spelling of each
 * scalar and key from Qt's own compact output, so only the white space is its own. protect_value
 * serializes a value compactly and encrypts it under the data key, with the key name as associated
 * data. It returns the prefix plus base64 of nonce, ciphertext and tag. unprotect_value reverses
 * these steps and parses the text back, and plain-text buffers are wiped after use.
 */
#include "plugins/kv_store_format.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

namespace zelta::plugins {
namespace {

// These are the byte sizes in the sealed layout nonce | ciphertext | tag. A value whose compact
// text is "t" with its quotes (3 bytes) seals to 12 + 3 + 16 = 31 bytes, which base64 spells in 44
// characters.
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr int kDataKeySize = 32;

// Frees the OpenSSL cipher context when the unique_ptr goes out of scope, on every return path.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// OpenSSL takes unsigned char buffers. These overloads view a QByteArray's storage that way, and
// the non-const one is used for output.
const unsigned char* bytes_of(const QByteArray& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

unsigned char* bytes_of(QByteArray& bytes) {
    return reinterpret_cast<unsigned char*>(bytes.data());
}

// Wipes a buffer that held a value in the clear.
void wipe(QByteArray& bytes) {
    // OPENSSL_cleanse is used instead of memset because the compiler cannot drop it as a dead
    // store.
    if (!bytes.isEmpty()) {
        OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    }
}

// Text of a scalar exactly as the JSON writer spells it, taken from a
// one-element array.
QByteArray scalar_text(const QJsonValue& value) {
    // For 2.5 the document text is [2.5], and mid(1, size - 2) keeps 2.5. Strings come back quoted
    // and escaped exactly as Qt writes them.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// A forward declaration is needed because write_object and write_array recurse into write_value.
void write_value(QByteArray& out, const QJsonValue& value, JsonLayout layout, int depth);

// Compact layout adds nothing here; at depth 2, the indented layout adds a newline and four
// spaces.
void write_newline_and_indent(QByteArray& out, JsonLayout layout, int depth) {
    if (layout == JsonLayout::Indented) {
        out += '\n';
        out += QByteArray(2 * depth, ' ');
    }
}

void write_object(QByteArray& out, const QJsonObject& object, JsonLayout layout, int depth) {
    // Empty containers stay on one line as {} or [], even in the indented layout.
    if (object.isEmpty()) {
        out += "{}";
        return;
    }
    out += '{';
    bool first = true;
    // QJsonObject iterates keys in sorted order, so the output is sorted by key whatever the
    // insertion order.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!first) {
            out += ',';
        }
        first = false;
        write_newline_and_indent(out, layout, depth + 1);
        // Keys also go through scalar_text, so quotes, line breaks and other special characters in
        // them are escaped like string values.
        out += scalar_text(QJsonValue(it.key()));
        out += layout == JsonLayout::Indented ? ": " : ":";
        write_value(out, it.value(), layout, depth + 1);
    }
    // The closing brace returns to the parent's depth, on its own line when indented.
    write_newline_and_indent(out, layout, depth);
    out += '}';
}

void write_array(QByteArray& out, const QJsonArray& array, JsonLayout layout, int depth) {
    if (array.isEmpty()) {
        out += "[]";
        return;
    }
    out += '[';
    bool first = true;
    for (const QJsonValue& element : array) {
        if (!first) {
            out += ',';
        }
        first = false;
        write_newline_and_indent(out, layout, depth + 1);
        write_value(out, element, layout, depth + 1);
    }
    write_newline_and_indent(out, layout, depth);
    out += ']';
}

void write_value(QByteArray& out, const QJsonValue& value, JsonLayout layout, int depth) {
    if (value.isObject()) {
        write_object(out, value.toObject(), layout, depth);
    } else if (value.isArray()) {
        write_array(out, value.toArray(), layout, depth);
    } else {
        out += scalar_text(value);
    }
}

// Every failure to open a value gives this same message, which names only the key, whatever the
// cause.
Error decrypt_error(const QString& key) {
    return Error{"failed to decrypt store value " + key.toStdString()};
}

}  // namespace

QByteArray json_text(const QJsonValue& value, JsonLayout layout) {
    QByteArray out;
    write_value(out, value, layout, 0);
    // Only the indented layout ends with a newline. The compact text that gets sealed has none.
    if (layout == JsonLayout::Indented) {
        out += '\n';
    }
    return out;
}

bool is_protected_value(const QJsonValue& stored) {
    return stored.isString() && stored.toString().startsWith(QLatin1String(kProtectedValuePrefix));
}

Result<QString> protect_value(const QByteArray& dataKey, const QString& key,
                              const QJsonValue& value) {
    // A key of any other length is refused before OpenSSL sees it, because AES-256 reads exactly
    // 32 bytes from the key pointer.
    if (dataKey.size() != kDataKeySize) {
        return Error{"the store data key has the wrong size"};
    }
    QByteArray plain = json_text(value, JsonLayout::Compact);
    const QByteArray associated = key.toUtf8();
    // GCM ciphertext is as long as the plain text, so one buffer holds nonce, ciphertext and tag,
    // and the pointers below mark each part.
    QByteArray sealed(kNonceSize + plain.size() + kTagSize, Qt::Uninitialized);
    unsigned char* nonce = bytes_of(sealed);
    unsigned char* cipherText = nonce + kNonceSize;
    unsigned char* tag = cipherText + plain.size();

    const CipherContext context(EVP_CIPHER_CTX_new());
    int produced = 0;
    int finalProduced = 0;
    // The steps run in order and stop at the first failure through &&. They are: a fresh random
    // nonce, cipher selection, nonce length, key and nonce, associated data (with a null output
    // buffer), the plain text, finalisation, and reading the tag into the tail of sealed.
    const bool ok =
        context && RAND_bytes(nonce, kNonceSize) == 1 &&
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes_of(dataKey), nonce) == 1 &&
        EVP_EncryptUpdate(context.get(), nullptr, &produced, bytes_of(associated),
                          static_cast<int>(associated.size())) == 1 &&
        EVP_EncryptUpdate(context.get(), cipherText, &produced, bytes_of(plain),
                          static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), cipherText + produced, &finalProduced) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
    // The plain text is wiped whether or not sealing succeeded.
    wipe(plain);
    if (!ok) {
        return Error{"failed to encrypt store value " + key.toStdString()};
    }
    // Base64 output is pure ASCII, so fromLatin1 converts it exactly.
    return QString::fromLatin1(kProtectedValuePrefix) + QString::fromLatin1(sealed.toBase64());
}

Result<QJsonValue> unprotect_value(const QByteArray& dataKey, const QString& key,
                                   const QString& stored) {
    if (dataKey.size() != kDataKeySize ||
        !stored.startsWith(QLatin1String(kProtectedValuePrefix))) {
        return decrypt_error(key);
    }
    // The prefix length is sizeof minus the terminating NUL. AbortOnBase64DecodingErrors makes any
    // character outside base64 a failure instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(
        stored.mid(qsizetype(sizeof(kProtectedValuePrefix) - 1)).toLatin1(),
        QByteArray::AbortOnBase64DecodingErrors);
    // At least one ciphertext byte is required: 28 bytes would be nonce and tag alone, and the
    // compact text of any JSON value is at least one byte long.
    if (!decoded || decoded.decoded.size() <= kNonceSize + kTagSize) {
        return decrypt_error(key);
    }
    const QByteArray& sealed = decoded.decoded;
    const auto* nonce = bytes_of(sealed);
    const auto* cipherText = nonce + kNonceSize;
    const int cipherSize = static_cast<int>(sealed.size()) - kNonceSize - kTagSize;
    const auto* tag = cipherText + cipherSize;
    const QByteArray associated = key.toUtf8();

    // The output buffer has the ciphertext's size. Nothing in it is used unless the tag check
    // below passes.
    QByteArray plain(cipherSize, Qt::Uninitialized);
    const CipherContext context(EVP_CIPHER_CTX_new());
    int produced = 0;
    int finalProduced = 0;
    const bool ok =
        context &&
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes_of(dataKey), nonce) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &produced, bytes_of(associated),
                          static_cast<int>(associated.size())) == 1 &&
        EVP_DecryptUpdate(context.get(), bytes_of(plain), &produced, cipherText, cipherSize) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize,
                            const_cast<unsigned char*>(tag)) == 1 &&
        // Only here is the tag checked; nothing decrypted is used before.
        EVP_DecryptFinal_ex(context.get(), bytes_of(plain) + produced, &finalProduced) == 1;
    if (!ok) {
        // Partly decrypted bytes are wiped on failure as well.
        wipe(plain);
        return decrypt_error(key);
    }
    // The document parser only takes arrays and objects at the top.
    QByteArray wrapped = '[' + plain + ']';
    wipe(plain);
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &parseError);
    wipe(wrapped);
    // Requiring exactly one element rejects text such as 1,2, which would parse as several values
    // once wrapped.
    if (parseError.error != QJsonParseError::NoError || !document.isArray() ||
        document.array().size() != 1) {
        return decrypt_error(key);
    }
    return document.array().at(0);
}

}  // namespace zelta::plugins
