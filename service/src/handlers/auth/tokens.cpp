/*
 * Makes the random values the auth code hands out and stores. A bearer token is 32 random bytes in
 * base64url; a token is stored as a libsodium generic hash; a record id is a version 4 UUID. Each
 * value draws its bytes from the caller's RandomSource.
 */
#include "handlers/auth/tokens.h"

#include <sodium.h>

#include <array>
#include <cstdio>

namespace zelta::auth {

std::string new_token(RandomSource& random) {
    std::array<unsigned char, 32> secret{};
    random.fill(secret);
    constexpr int kVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    std::string text(sodium_base64_ENCODED_LEN(secret.size(), kVariant), '\0');
    sodium_bin2base64(text.data(), text.size(), secret.data(), secret.size(), kVariant);
    // For 32 bytes without padding the encoded length is 44, of which 43 are characters.
    text.resize(text.size() - 1);  // the encoded length counts the terminating NUL
    // Wipes the raw secret from the stack once its text form exists.
    sodium_memzero(secret.data(), secret.size());
    return text;
}

db::TokenHash hash_token(std::string_view token) {
    ensure_sodium_initialised();
    db::TokenHash hash{};
    crypto_generichash(hash.data(), hash.size(),
                       reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr,
                       0);
    return hash;
}

std::string new_id(RandomSource& random) {
    std::array<unsigned char, 16> bytes{};
    random.fill(bytes);
    // Keeps the low nibble and sets the high nibble to 4; for example, 0xAB becomes 0x4B.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
    // Sets the top two bits to 10; for example, 0xFF becomes 0xBF.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    std::string id;
    id.reserve(36);
    // A dash before bytes 4, 6, 8 and 10 gives groups of 4, 2, 2, 2 and 6 bytes, which is 36
    // characters in all.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            id += '-';
        }
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        id += hex;
    }
    return id;
}

}  // namespace zelta::auth
