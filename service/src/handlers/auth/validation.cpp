/*
 * Normalises and checks account data for registration and profile updates. Texts are trimmed, then
 * checked against length limits counted in code points and against format rules for e-mail
 * addresses, usernames and website addresses. normalise_field applies trimming, clearing, the
 * length check and an optional rule to each optional profile field. The avatar is then also passed
 * through the uploads image-address normaliser. Each failure is a BadRequest whose message names
 * the rule broken.
 */
#include "handlers/auth/validation.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "handlers/auth/auth_errors.h"
#include "handlers/uploads/image_address.h"

namespace zelta::auth {

namespace {

// The limits are compared with utf8_length, so they count code points, except kMaxEmail and
// kMaxEmailLocalPart, which are compared with byte sizes.
constexpr std::size_t kMinPassword = 6;
constexpr std::size_t kMaxPassword = 1024;
constexpr std::size_t kMaxEmail = 254;
constexpr std::size_t kMaxEmailLocalPart = 64;
constexpr std::size_t kMaxDisplayName = 64;
constexpr std::size_t kMaxBio = 500;
constexpr std::size_t kMaxLocation = 100;
constexpr std::size_t kMaxWebsite = 200;
constexpr std::size_t kMaxAvatar = 2048;

Error bad_request(std::string_view text) {
    return Error{.code = ErrorCode::BadRequest, .message = std::string(text)};
}

bool is_ascii_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Space and control characters (including DEL), which have no place in an address.
bool has_blank_or_control(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Everything up to 0x20 counts, so space, tab and newline are refused along with the other
        // control bytes.
        return u <= 0x20 || u == 0x7f;
    });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool http_address(std::string_view text) {
    return starts_with_ignoring_case(text, "http://") ||
           starts_with_ignoring_case(text, "https://");
}

bool valid_email_local_part(std::string_view local) {
    // ".a", "a." and "a..b" are refused; the length check is in bytes.
    if (local.empty() || local.size() > kMaxEmailLocalPart || local.front() == '.' ||
        local.back() == '.' || local.find("..") != std::string_view::npos) {
        return false;
    }
    constexpr std::string_view kForbidden = "\"(),:;<>[\\]";
    return std::none_of(local.begin(), local.end(),
                        [&](char c) { return kForbidden.find(c) != std::string_view::npos; });
}

bool valid_email_domain(std::string_view domain) {
    const auto lastDot = domain.rfind('.');
    // The domain needs a dot that is not its first byte, and a final label of at least two bytes.
    // "a.co" passes, while "a.c" and ".co" fail.
    if (lastDot == std::string_view::npos || lastDot == 0 || domain.size() - lastDot - 1 < 2 ||
        domain.find("..") != std::string_view::npos) {
        return false;
    }
    // Labels may not start or end with a hyphen; non-ASCII bytes are allowed for IDN names.
    std::size_t start = 0;
    // After the last label end equals domain.size(), so start becomes size + 1 and the loop ends.
    while (start <= domain.size()) {
        const auto end = std::min(domain.find('.', start), domain.size());
        const auto label = domain.substr(start, end - start);
        if (label.empty() || label.front() == '-' || label.back() == '-') {
            return false;
        }
        for (const char c : label) {
            // Bytes at or above 0x80 pass, so UTF-8 names are accepted; other ASCII punctuation
            // fails.
            if (!is_ascii_alnum(c) && c != '-' && static_cast<unsigned char>(c) < 0x80) {
                return false;
            }
        }
        start = end + 1;
    }
    return true;
}

// Trims `field` when sent; an empty text clears it. Checks the length and, when given, `rule`.
Result<void> normalise_field(std::optional<std::optional<std::string>>& field,
                             std::size_t maxLength, std::string_view tooLong,
                             bool (*rule)(std::string_view) = nullptr,
                             std::string_view broken = {}) {
    // An empty outer optional means the field was not sent, and an empty inner one means it is
    // being cleared; neither is checked.
    if (!field.has_value() || !field->has_value()) {
        return {};
    }
    std::string value = trim(**field);
    if (value.empty()) {
        *field = std::optional<std::string>();
        return {};
    }
    // This counts code points, so five two-byte characters count as five.
    if (utf8_length(value) > maxLength) {
        return bad_request(tooLong);
    }
    if (rule != nullptr && !rule(value)) {
        return bad_request(broken);
    }
    *field = std::move(value);
    return {};
}

}  // namespace

std::string trim(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return std::string(text.substr(first, last - first + 1));
}

std::size_t utf8_length(std::string_view text) {
    // Counts every byte that is not a continuation byte (10xxxxxx). For example, "é" is C3 A9 and
    // counts once.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

bool valid_email(std::string_view email) {
    if (email.size() > kMaxEmail || has_blank_or_control(email)) {
        return false;
    }
    const auto at = email.find('@');
    // Exactly one '@' is allowed.
    if (at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    return valid_email_local_part(email.substr(0, at)) && valid_email_domain(email.substr(at + 1));
}

bool valid_username(std::string_view username) {
    return username.size() >= 3 && username.size() <= 32 &&
           std::all_of(username.begin(), username.end(),
                       [](char c) { return is_ascii_alnum(c) || c == '_' || c == '.'; });
}

bool valid_website(std::string_view website) {
    if (has_blank_or_control(website)) {
        return false;
    }
    if (http_address(website)) {
        return true;
    }
    // Anything of the form "scheme:" is a scheme to a browser, unless it is a host with a port
    // ("example.com:8080"): a scheme cannot hold a dot in any browser that runs script from it.
    const auto colon = website.find(':');
    if (colon == std::string_view::npos) {
        return true;
    }
    const auto beforeColon = website.substr(0, colon);
    // "example.com:8080" looks like a scheme that holds a dot, so it is accepted. "mailto:x" and
    // "localhost:8080" have no dot and are refused. "/a:b" is accepted because a '/' comes before
    // the colon, and "1:2" is refused.
    const bool looksLikeScheme =
        !beforeColon.empty() && std::isalpha(static_cast<unsigned char>(beforeColon.front())) &&
        std::all_of(beforeColon.begin(), beforeColon.end(),
                    [](char c) { return is_ascii_alnum(c) || c == '+' || c == '-' || c == '.'; });
    if (!looksLikeScheme) {
        // A '/', '?' or '#' comes before the colon, so the colon is inside a path or query.
        return beforeColon.find_first_of("/?#") != std::string_view::npos;
    }
    return beforeColon.find('.') != std::string_view::npos;
}

Result<RegisterRequest> normalise_registration(RegisterRequest request) {
    // The password is left untrimmed, so blanks in it count towards its length.
    request.email = trim(request.email);
    request.username = trim(request.username);
    if (request.displayName) {
        request.displayName = trim(*request.displayName);
        if (request.displayName->empty()) {
            request.displayName.reset();
        }
    }
    if (request.email.empty()) {
        return bad_request(errors::kEmailRequired);
    }
    if (!valid_email(request.email)) {
        return bad_request(errors::kBadEmail);
    }
    if (request.username.empty()) {
        return bad_request(errors::kUsernameRequired);
    }
    if (!valid_username(request.username)) {
        return bad_request(errors::kBadUsername);
    }
    if (request.password.empty()) {
        return bad_request(errors::kPasswordRequired);
    }
    // The password must be 6 to 1024 code points; for example, five two-byte characters (10 bytes)
    // are too short.
    if (utf8_length(request.password) < kMinPassword) {
        return bad_request(errors::kPasswordTooShort);
    }
    if (utf8_length(request.password) > kMaxPassword) {
        return bad_request(errors::kPasswordTooLong);
    }
    if (request.displayName && utf8_length(*request.displayName) > kMaxDisplayName) {
        return bad_request(errors::kDisplayNameTooLong);
    }
    if (!request.tosAccepted) {
        return bad_request(errors::kTermsNotAccepted);
    }
    return request;
}

Result<ProfileUpdateRequest> normalise_profile_update(ProfileUpdateRequest request) {
    // The fields are checked in this order, and the website's length is checked before its format.
    ZELTA_TRY(normalise_field(request.displayName, kMaxDisplayName, errors::kDisplayNameTooLong));
    ZELTA_TRY(normalise_field(request.bio, kMaxBio, errors::kBioTooLong));
    ZELTA_TRY(normalise_field(request.location, kMaxLocation, errors::kLocationTooLong));
    ZELTA_TRY(normalise_field(request.website, kMaxWebsite, errors::kWebsiteTooLong, valid_website,
                              errors::kBadWebsite));
    // An avatar that is too long is reported as a bad avatar, not as too long.
    ZELTA_TRY(normalise_field(request.avatar, kMaxAvatar, errors::kBadAvatar));
    if (request.avatar && *request.avatar) {
        // A rejected address fails the request; an accepted one replaces the sent text.
        auto address = uploads::normalise_image_address(**request.avatar);
        if (!address) {
            return bad_request(errors::kBadAvatar);
        }
        *request.avatar = std::move(*address);
    }
    return request;
}

}  // namespace zelta::auth
