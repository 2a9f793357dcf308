#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"
#include "handlers/auth/auth_types.h"

// The rules account data must follow. Each check takes text already trimmed.
namespace zelta::auth {

std::string trim(std::string_view text);
// Length in Unicode code points of UTF-8 text (what a person counts as characters).
std::size_t utf8_length(std::string_view text);

bool valid_email(std::string_view email);
// 3 to 32 ASCII letters, digits, dots and underscores; never an '@', so a login names an e-mail
// address exactly when it holds one.
bool valid_username(std::string_view username);
// An address that is either http(s) or has no scheme at all ("example.com/me"), so that a link
// made from it can never run script.
bool valid_website(std::string_view website);

// Trims the request's texts (an empty display name becomes none) and checks them; the error
// names the first rule broken.
[[nodiscard]] Result<RegisterRequest> normalise_registration(RegisterRequest request);
// Trims each field sent (an empty one clears the field) and checks it.
[[nodiscard]] Result<ProfileUpdateRequest> normalise_profile_update(ProfileUpdateRequest request);

}  // namespace zelta::auth
