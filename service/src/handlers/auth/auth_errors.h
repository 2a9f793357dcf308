#pragma once

#include <string_view>

// The texts of every refusal the account and session code answers with, as the client shows
// them. The client treats a 401 as session-related (and refreshes or signs out) when its text
// contains "unauthorized", "token", "expired", "invalid" or "session"; 401s that are not about
// the session (a wrong password) must avoid those words.
namespace zelta::auth::errors {

// 400: request shape.
inline constexpr std::string_view kBodyNotObject = "Request body must be a JSON object";
inline constexpr std::string_view kEmailRequired = "Email is required";
inline constexpr std::string_view kUsernameRequired = "Username is required";
inline constexpr std::string_view kPasswordRequired = "Password is required";
inline constexpr std::string_view kLoginRequired = "Email or username and password are required";
inline constexpr std::string_view kBiometricFlagRequired = "biometricEnabled must be true or false";
inline constexpr std::string_view kBadLimit = "limit must be a whole number from 1 to 100";
inline constexpr std::string_view kBadOffset = "offset must be a whole number of 0 or more";

// 400: registration and profile rules.
inline constexpr std::string_view kBadEmail = "Please enter a valid email address";
inline constexpr std::string_view kBadUsername =
    "Username must be 3 to 32 characters: letters, digits, dots and underscores";
inline constexpr std::string_view kPasswordTooShort = "Password must be at least 6 characters";
inline constexpr std::string_view kPasswordTooLong = "Password must be at most 1024 characters";
inline constexpr std::string_view kTermsNotAccepted =
    "You must accept the Terms of Service and Privacy Policy";
inline constexpr std::string_view kDisplayNameTooLong =
    "Display name must be at most 64 characters";
inline constexpr std::string_view kBioTooLong = "Bio must be at most 500 characters";
inline constexpr std::string_view kLocationTooLong = "Location must be at most 100 characters";
inline constexpr std::string_view kWebsiteTooLong = "Website must be at most 200 characters";
inline constexpr std::string_view kBadWebsite = "Website must be an http or https address";
inline constexpr std::string_view kBadAvatar =
    "Avatar must be an http or https address or an uploaded image";

// 409.
inline constexpr std::string_view kEmailTaken = "Email is already registered";
inline constexpr std::string_view kUsernameTaken = "Username is already taken";
inline constexpr std::string_view kFundsNotZero =
    "Your account cannot be deleted while your wallet balance or held funds are not zero";

// 401, not session-related.
inline constexpr std::string_view kWrongCredentials = "Incorrect email, username or password";

// 401, session-related.
inline constexpr std::string_view kUnauthorized = "Unauthorized";
inline constexpr std::string_view kInvalidToken = "Invalid token";
inline constexpr std::string_view kTokenExpired = "Token expired";
inline constexpr std::string_view kSessionRevoked = "Session revoked";
inline constexpr std::string_view kRefreshTokenMissing = "Refresh token is missing";
inline constexpr std::string_view kInvalidRefreshToken = "Invalid refresh token";
inline constexpr std::string_view kRefreshTokenExpired = "Refresh token expired";
inline constexpr std::string_view kRefreshTokenReused =
    "Refresh token was already used; session revoked";

// 403.
inline constexpr std::string_view kForbidden = "Forbidden";

// 404.
inline constexpr std::string_view kUserNotFound = "User not found";
inline constexpr std::string_view kTurnNotConfigured = "TURN credentials are not configured";

// 429: followed by the wait, see throttled_error().
inline constexpr std::string_view kTooManyAttempts = "Too many failed sign-in attempts.";

}  // namespace zelta::auth::errors
