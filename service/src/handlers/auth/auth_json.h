#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/result.h"
#include "handlers/auth/auth_types.h"

// The JSON side of the account and session routes: request bodies and query parameters parsed
// into the request structs (400 with the field's name when a value has the wrong type), and
// replies turned into the `data` of the service's envelope.
namespace zelta::auth {

[[nodiscard]] Result<RegisterRequest> parse_register_request(const boost::json::value& body,
                                                             std::string clientAddress);
[[nodiscard]] Result<LoginRequest> parse_login_request(const boost::json::value& body,
                                                       std::string clientAddress);
// `body` may be null (no body). Its `refreshToken` wins over the cookie's.
[[nodiscard]] Result<RefreshRequest> parse_refresh_request(
    const boost::json::value& body, std::optional<std::string_view> cookieToken);
// A field left out is unchanged; null (or an empty text) clears it.
[[nodiscard]] Result<ProfileUpdateRequest> parse_profile_update(const boost::json::value& body);
[[nodiscard]] Result<MobileSecurityUpdate> parse_mobile_security_update(
    const boost::json::value& body);
// The query parameters `search`, `limit` (default 100, at most 100) and `offset` (default 0).
[[nodiscard]] Result<UserListQuery> parse_user_list_query(std::optional<std::string_view> search,
                                                          std::optional<std::string_view> limit,
                                                          std::optional<std::string_view> offset);

// Where the refresh token goes in a reply: in the JSON body for a native runtime (the request
// carried X-Zelta-Auth-Mode: native-token), else only in an HttpOnly cookie.
enum class RefreshDelivery { Body, Cookie };
RefreshDelivery refresh_delivery(std::optional<std::string_view> authModeHeader);

// The refresh token in a Cookie header's value, if it carries one.
std::optional<std::string> refresh_token_from_cookies(std::string_view cookieHeader);
// Set-Cookie values that store the refresh token for the browser, or remove it.
std::string refresh_cookie(const TokenPair& tokens, TimePoint now, bool secure);
std::string cleared_refresh_cookie(bool secure);

boost::json::object user_json(const db::UserRecord& user, Audience audience);
boost::json::value to_json(const UserReply& reply);
boost::json::value to_json(const UserListReply& reply);
// The user's fields plus `token` (and `refreshToken` when delivered in the body).
boost::json::value to_json(const SessionReply& reply, RefreshDelivery delivery);
boost::json::value to_json(const TokenPair& tokens, RefreshDelivery delivery);
boost::json::value to_json(const DeleteAccountReply& reply);
boost::json::value to_json(const MobileSecurityReply& reply);
boost::json::value to_json(const TurnCredentialsReply& reply);

}  // namespace zelta::auth
