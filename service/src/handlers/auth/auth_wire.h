#pragma once

#include <string_view>

// Names on the wire for the account and session routes: JSON fields of requests and replies,
// headers, the refresh cookie and query parameters. Written once here so that a typo breaks the
// build instead of a client.
namespace zelta::auth::wire {

// User record.
inline constexpr std::string_view kId = "id";
inline constexpr std::string_view kEmail = "email";
inline constexpr std::string_view kUsername = "username";
inline constexpr std::string_view kDisplayName = "displayName";
inline constexpr std::string_view kAvatar = "avatar";
inline constexpr std::string_view kRole = "role";
inline constexpr std::string_view kBio = "bio";
inline constexpr std::string_view kLocation = "location";
inline constexpr std::string_view kWebsite = "website";
inline constexpr std::string_view kStatus = "status";
inline constexpr std::string_view kLastSeen = "lastSeen";
inline constexpr std::string_view kKycLevel = "kycLevel";
inline constexpr std::string_view kTrustRating = "trustRating";
inline constexpr std::string_view kScore = "score";
inline constexpr std::string_view kPositiveSignals = "positiveSignals";
inline constexpr std::string_view kNegativeSignals = "negativeSignals";
inline constexpr std::string_view kCreatedAt = "createdAt";

// Sign-in and registration.
inline constexpr std::string_view kLogin = "login";
inline constexpr std::string_view kPassword = "password";
inline constexpr std::string_view kTosAccepted = "tosAccepted";

// Tokens.
inline constexpr std::string_view kToken = "token";
inline constexpr std::string_view kRefreshToken = "refreshToken";

// Account deletion.
inline constexpr std::string_view kDeleted = "deleted";

// Mobile security.
inline constexpr std::string_view kBiometricEnabled = "biometricEnabled";

// TURN credentials.
inline constexpr std::string_view kUrls = "urls";
inline constexpr std::string_view kCredential = "credential";
inline constexpr std::string_view kExpiresAtUnix = "expiresAtUnix";

// Query parameters of the user list.
inline constexpr std::string_view kSearch = "search";
inline constexpr std::string_view kLimit = "limit";
inline constexpr std::string_view kOffset = "offset";

// Headers. A native runtime marks every request with kAuthModeHeader = kNativeTokenMode and keeps
// the refresh token itself (it travels in JSON bodies); a browser gets it as an HttpOnly cookie.
inline constexpr std::string_view kAuthorizationHeader = "Authorization";
inline constexpr std::string_view kBearerPrefix = "Bearer ";
inline constexpr std::string_view kAuthModeHeader = "X-Zelta-Auth-Mode";
inline constexpr std::string_view kNativeTokenMode = "native-token";
inline constexpr std::string_view kRefreshCookie = "zelta_refresh";
inline constexpr std::string_view kRefreshCookiePath = "/api/auth";

}  // namespace zelta::auth::wire
