/*
 * Converts between the auth structs and their HTTP forms: JSON request bodies, query text, Cookie
 * and Set-Cookie values, and JSON replies. Parsing rests on a few helpers. as_object refuses any
 * body that is not a JSON object, optional_string treats an absent key and null alike and refuses
 * any other non-string with a 400 that names the field, and whole_number reads integer query text.
 * The public parse_* functions chain these through ZELTA_TRY_ASSIGN, so a failing field's error
 * becomes their result, and keys they do not read are ignored. On output, user_json builds the
 * user object that several to_json overloads reuse, and both cookie builders share one attribute
 * string.
 */
#include "handlers/auth/auth_json.h"

#include <boost/json.hpp>
#include <charconv>

#include "handlers/auth/auth_errors.h"
#include "handlers/auth/auth_wire.h"

namespace zelta::auth {

namespace json = boost::json;

namespace {

// Default and ceiling for the user list's page size; a larger requested limit is cut down to this
// value rather than refused.
constexpr int kMaxListLimit = 100;

// BadRequest is the code the tests check as HTTP 400.
Error bad_request(std::string text) {
    return Error{.code = ErrorCode::BadRequest, .message = std::move(text)};
}

// The pointer refers into `body`, so it is only valid while `body` lives. Arrays, strings, numbers
// and null all get the same not-an-object error.
Result<const json::object*> as_object(const json::value& body) {
    if (const auto* object = body.if_object()) {
        return object;
    }
    return bad_request(std::string(errors::kBodyNotObject));
}

// The field's text; nullopt when it is absent or null. 400 when it is anything else.
Result<std::optional<std::string>> optional_string(const json::object& object,
                                                   std::string_view field) {
    // if_contains gives nullptr for a missing key, so absence and an explicit null both end here
    // as an empty optional.
    const auto* value = object.if_contains(field);
    if (value == nullptr || value->is_null()) {
        return std::optional<std::string>();
    }
    // Only a JSON string passes; numbers, booleans, arrays and objects fall through to an error
    // whose message begins with the field's name.
    if (const auto* text = value->if_string()) {
        return std::optional<std::string>(std::string(*text));
    }
    return bad_request(std::string(field) + " must be a string");
}

// Absent and null both become an empty string, so later code cannot tell a missing field from an
// empty one. A non-string still fails.
Result<std::string> string_or_empty(const json::object& object, std::string_view field) {
    ZELTA_TRY_ASSIGN(auto text, optional_string(object, field));
    return text.value_or(std::string());
}

// The field as a change: absent leaves it, null clears it, a text sets it.
Result<std::optional<std::optional<std::string>>> field_change(const json::object& object,
                                                               std::string_view field) {
    using Change = std::optional<std::optional<std::string>>;
    // contains is checked first because optional_string treats absent and null alike. Absent stays
    // an empty outer optional, while null becomes an engaged outer holding an empty inner.
    if (!object.contains(field)) {
        return Change();
    }
    ZELTA_TRY_ASSIGN(auto text, optional_string(object, field));
    return Change(std::move(text));
}

// Reads base-10 text as an int. Missing or empty text gives `fallback`, and anything that is not a
// whole number of at least `minimum` gives `error`.
Result<int> whole_number(std::optional<std::string_view> text, int fallback, int minimum,
                         std::string_view error) {
    if (!text || text->empty()) {
        return fallback;
    }
    int value = 0;
    // from_chars accepts a leading minus but no plus sign or spaces, and it stops at the first
    // character that is not a digit.
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // Example: "5x" parses 5 but `end` stops at 'x', and "1.5" stops at '.'. "-1" is below a
    // minimum of 0, and text beyond int range sets ec to result_out_of_range. All of these give
    // the error.
    if (ec != std::errc() || end != text->data() + text->size() || value < minimum) {
        return bad_request(std::string(error));
    }
    return value;
}

// An unset value becomes JSON null, so the key is still written.
json::value optional_text(const std::optional<std::string>& text) {
    return text ? json::value(*text) : json::value(nullptr);
}

// Both Set-Cookie builders use this tail, so the set cookie and the cleared cookie carry the same
// Path. A browser matches a cookie by its name and path before replacing or removing it.
std::string cookie_attributes(bool secure) {
    std::string attributes = "; Path=";
    attributes += wire::kRefreshCookiePath;
    attributes += "; HttpOnly; SameSite=Strict";
    if (secure) {
        attributes += "; Secure";
    }
    return attributes;
}

}  // namespace

Result<RegisterRequest> parse_register_request(const json::value& body, std::string clientAddress) {
    ZELTA_TRY_ASSIGN(const auto* object, as_object(body));
    // Email, username and password become empty strings when absent. Only the display name keeps
    // its absence, and no content checks are made here.
    RegisterRequest request;
    ZELTA_TRY_ASSIGN(request.email, string_or_empty(*object, wire::kEmail));
    ZELTA_TRY_ASSIGN(request.username, string_or_empty(*object, wire::kUsername));
    ZELTA_TRY_ASSIGN(request.password, string_or_empty(*object, wire::kPassword));
    ZELTA_TRY_ASSIGN(request.displayName, optional_string(*object, wire::kDisplayName));
    // Only a JSON true accepts the terms; "true" as text or 1 does not.
    const auto* accepted = object->if_contains(wire::kTosAccepted);
    request.tosAccepted = accepted != nullptr && accepted->is_bool() && accepted->get_bool();
    // The client address comes from the caller, not the body.
    request.clientAddress = std::move(clientAddress);
    return request;
}

Result<LoginRequest> parse_login_request(const json::value& body, std::string clientAddress) {
    ZELTA_TRY_ASSIGN(const auto* object, as_object(body));
    LoginRequest request;
    ZELTA_TRY_ASSIGN(request.login, string_or_empty(*object, wire::kLogin));
    ZELTA_TRY_ASSIGN(request.password, string_or_empty(*object, wire::kPassword));
    request.clientAddress = std::move(clientAddress);
    return request;
}

Result<RefreshRequest> parse_refresh_request(const json::value& body,
                                             std::optional<std::string_view> cookieToken) {
    RefreshRequest request;
    // A null body means no body, so it skips the object check instead of failing. Any other
    // non-object body still gets a 400.
    if (!body.is_null()) {
        ZELTA_TRY_ASSIGN(const auto* object, as_object(body));
        ZELTA_TRY_ASSIGN(request.refreshToken, optional_string(*object, wire::kRefreshToken));
    }
    // The cookie fills in only when the body gave no token or an empty one. For example, body {}
    // with cookie "abc" gives "abc", and a body token stays as it is. With neither source, the
    // result stays nullopt.
    if ((!request.refreshToken || request.refreshToken->empty()) && cookieToken) {
        request.refreshToken = std::string(*cookieToken);
    }
    return request;
}

Result<ProfileUpdateRequest> parse_profile_update(const json::value& body) {
    ZELTA_TRY_ASSIGN(const auto* object, as_object(body));
    ProfileUpdateRequest request;
    // Each of the five fields gets field_change's three-way result: unchanged, cleared, or set.
    ZELTA_TRY_ASSIGN(request.displayName, field_change(*object, wire::kDisplayName));
    ZELTA_TRY_ASSIGN(request.avatar, field_change(*object, wire::kAvatar));
    ZELTA_TRY_ASSIGN(request.bio, field_change(*object, wire::kBio));
    ZELTA_TRY_ASSIGN(request.location, field_change(*object, wire::kLocation));
    ZELTA_TRY_ASSIGN(request.website, field_change(*object, wire::kWebsite));
    return request;
}

Result<MobileSecurityUpdate> parse_mobile_security_update(const json::value& body) {
    ZELTA_TRY_ASSIGN(const auto* object, as_object(body));
    const auto* enabled = object->if_contains(wire::kBiometricEnabled);
    // A missing flag and a non-boolean one (such as the text "yes") are both refused; there is no
    // default.
    if (enabled == nullptr || !enabled->is_bool()) {
        return bad_request(std::string(errors::kBiometricFlagRequired));
    }
    return MobileSecurityUpdate{.biometricEnabled = enabled->get_bool()};
}

Result<UserListQuery> parse_user_list_query(std::optional<std::string_view> search,
                                            std::optional<std::string_view> limit,
                                            std::optional<std::string_view> offset) {
    UserListQuery query;
    // An absent search becomes an empty string.
    query.search = std::string(search.value_or(""));
    // The minimum of 1 refuses "0" and negatives. "500" passes here and becomes 100 on the next
    // line; a missing limit gives 100.
    ZELTA_TRY_ASSIGN(const int pageSize, whole_number(limit, kMaxListLimit, 1, errors::kBadLimit));
    query.limit = std::min(pageSize, kMaxListLimit);
    // Offset defaults to 0, accepts 0, refuses negatives and has no upper bound.
    ZELTA_TRY_ASSIGN(query.offset, whole_number(offset, 0, 0, errors::kBadOffset));
    return query;
}

// A missing header compares unequal to the mode text, so no header means cookie delivery. Only an
// exact, case-sensitive match selects the body.
RefreshDelivery refresh_delivery(std::optional<std::string_view> authModeHeader) {
    return authModeHeader == wire::kNativeTokenMode ? RefreshDelivery::Body
                                                    : RefreshDelivery::Cookie;
}

std::optional<std::string> refresh_token_from_cookies(std::string_view cookieHeader) {
    while (!cookieHeader.empty()) {
        // For the last pair, find returns npos, and the min turns it into size so the pair runs to
        // the end.
        const auto end = std::min(cookieHeader.find(';'), cookieHeader.size());
        std::string_view pair = cookieHeader.substr(0, end);
        // end + 1 skips the ';'. The min stops it from passing size on the last pair, which
        // empties the header and ends the loop.
        cookieHeader.remove_prefix(std::min(end + 1, cookieHeader.size()));
        // Removes the space that follows each ';'.
        while (!pair.empty() && pair.front() == ' ') {
            pair.remove_prefix(1);
        }
        const auto equals = pair.find('=');
        // The name must match exactly, so a cookie whose name only ends with the refresh cookie's
        // name is passed over.
        if (equals != std::string_view::npos && pair.substr(0, equals) == wire::kRefreshCookie) {
            auto value = pair.substr(equals + 1);
            while (!value.empty() && value.back() == ' ') {
                value.remove_suffix(1);
            }
            // An empty value does not end the scan, so a later pair with the same name can still
            // supply the token. The first non-empty value wins.
            if (!value.empty()) {
                return std::string(value);
            }
        }
    }
    return std::nullopt;
}

std::string refresh_cookie(const TokenPair& tokens, TimePoint now, bool secure) {
    // duration_cast truncates toward zero. Expiry 3,600,000 ms after `now` gives 3600.
    const auto maxAge =
        std::chrono::duration_cast<std::chrono::seconds>(tokens.refreshExpiresAt - now).count();
    std::string cookie(wire::kRefreshCookie);
    cookie += "=" + tokens.refreshToken + cookie_attributes(secure);
    // The clamp turns an already expired pair into Max-Age=0 rather than a negative age.
    cookie += "; Max-Age=" + std::to_string(std::max<std::int64_t>(maxAge, 0));
    return cookie;
}

std::string cleared_refresh_cookie(bool secure) {
    std::string cookie(wire::kRefreshCookie);
    // An empty value with Max-Age=0 and the same path tells the browser to drop the stored cookie.
    cookie += "=" + cookie_attributes(secure) + "; Max-Age=0";
    return cookie;
}

json::object user_json(const db::UserRecord& user, Audience audience) {
    json::object out;
    out[wire::kId] = user.id;
    // Email is the only field that depends on the audience; every other key is always written, as
    // null when unset.
    if (audience == Audience::Owner) {
        out[wire::kEmail] = user.email;
    }
    out[wire::kUsername] = user.username;
    out[wire::kDisplayName] = optional_text(user.displayName);
    out[wire::kAvatar] = optional_text(user.avatar);
    out[wire::kRole] = user.role;
    out[wire::kBio] = optional_text(user.bio);
    out[wire::kLocation] = optional_text(user.location);
    out[wire::kWebsite] = optional_text(user.website);
    out[wire::kStatus] = user.status;
    out[wire::kLastSeen] =
        user.lastSeen ? json::value(format_iso8601_utc(*user.lastSeen)) : json::value(nullptr);
    out[wire::kKycLevel] = user.kycLevel;
    out[wire::kTrustRating] = json::object{
        {wire::kScore, user.trustRating.score},
        {wire::kPositiveSignals, user.trustRating.positiveSignals},
        {wire::kNegativeSignals, user.trustRating.negativeSignals},
    };
    out[wire::kCreatedAt] = format_iso8601_utc(user.createdAt);
    return out;
}

json::value to_json(const UserReply& reply) { return user_json(reply.user, reply.audience); }

json::value to_json(const UserListReply& reply) {
    json::array users;
    users.reserve(reply.users.size());
    for (const auto& user : reply.users) {
        // List entries always use the Public audience, so a listing never carries email.
        users.emplace_back(user_json(user, Audience::Public));
    }
    return users;
}

json::value to_json(const TokenPair& tokens, RefreshDelivery delivery) {
    json::object out;
    out[wire::kToken] = tokens.token;
    if (delivery == RefreshDelivery::Body) {
        out[wire::kRefreshToken] = tokens.refreshToken;
    }
    return out;
}

json::value to_json(const SessionReply& reply, RefreshDelivery delivery) {
    json::object out = user_json(reply.user, Audience::Owner);
    const json::value tokens = to_json(reply.tokens, delivery);
    // The token keys are written after the user fields, so if a key appeared in both, the token
    // value would replace the user's.
    for (const auto& [key, value] : tokens.as_object()) {
        out[key] = value;
    }
    return out;
}

json::value to_json(const DeleteAccountReply& reply) {
    return json::object{{wire::kDeleted, true}, {wire::kId, reply.userId}};
}

json::value to_json(const MobileSecurityReply& reply) {
    return json::object{{wire::kBiometricEnabled, reply.biometricEnabled}};
}

json::value to_json(const TurnCredentialsReply& reply) {
    // The URLs are copied into the JSON array in their original order.
    json::array urls(reply.urls.begin(), reply.urls.end());
    return json::object{{wire::kUrls, std::move(urls)},
                        {wire::kUsername, reply.username},
                        {wire::kCredential, reply.credential},
                        {wire::kExpiresAtUnix, reply.expiresAtUnix}};
}

}  // namespace zelta::auth
