/*
 * Issues TURN credentials that the TURN server can check on its own. The user name joins the
 * expiry time and the user id, and the password is the padded base64 of an HMAC-SHA1 of that name
 * under the configured shared secret. turn_credentials builds the name from the clock plus the
 * configured lifetime and signs it with turn_password.
 */
#include "handlers/auth/turn.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include "handlers/auth/auth_errors.h"

namespace zelta::auth {

std::string turn_password(std::string_view sharedSecret, std::string_view username) {
    // Sized for the largest OpenSSL digest; HMAC reports the length actually written, which is 20
    // for SHA-1.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // libsodium has no SHA-1; the TURN scheme is fixed to it.
    HMAC(EVP_sha1(), sharedSecret.data(), static_cast<int>(sharedSecret.size()),
         reinterpret_cast<const unsigned char*>(username.data()), username.size(), digest,
         &digestLength);
    // The standard alphabet with padding, so a 20-byte digest becomes 28 characters.
    constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
    std::string text(sodium_base64_ENCODED_LEN(digestLength, kVariant), '\0');
    sodium_bin2base64(text.data(), text.size(), digest, digestLength, kVariant);
    text.resize(text.size() - 1);  // the encoded length counts the terminating NUL
    return text;
}

Result<TurnCredentialsReply> turn_credentials(AuthContext& ctx, const Principal& caller) {
    const TurnConfig& turn = ctx.config.turn;
    // Either an empty secret or an empty URL list gives NotFound.
    if (turn.sharedSecret.empty() || turn.urls.empty()) {
        return Error{.code = ErrorCode::NotFound,
                     .message = std::string(errors::kTurnNotConfigured)};
    }
    // The expiry is the current time plus the configured lifetime, in Unix seconds. The same
    // number goes into the user name and into the reply, so the client knows when the signed name
    // stops being valid.
    const auto expires = to_unix_seconds(ctx.clock.now() + turn.lifetime);
    std::string username = std::to_string(expires) + ":" + caller.userId;
    std::string password = turn_password(turn.sharedSecret, username);
    return TurnCredentialsReply{.urls = turn.urls,
                                .username = std::move(username),
                                .credential = std::move(password),
                                .expiresAtUnix = expires};
}

}  // namespace zelta::auth
