#pragma once

#include <string>
#include <string_view>

#include "common/random.h"
#include "db/session_repository.h"

namespace zelta::auth {

// A new bearer secret: 32 random bytes in unpadded base64url (43 characters).
std::string new_token(RandomSource& random);

// What is stored of a token: its BLAKE2b-256 hash. A lookup by hash cannot leak the token
// through timing, since finding the stored row needs the hash's preimage.
db::TokenHash hash_token(std::string_view token);

// A new record id: a random (version 4) UUID in lower-case hex, as "8-4-4-4-12" characters.
std::string new_id(RandomSource& random);

}  // namespace zelta::auth
