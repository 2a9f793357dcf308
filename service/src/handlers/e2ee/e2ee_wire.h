#pragma once

#include <string_view>

// Names on the wire for end-to-end encryption: the device, key bundle and prekey fields, the
// envelope in a message's metadata and the members of a public JSON Web Key. Written once here so
// that a typo breaks the build instead of a client.
namespace zelta::e2ee::wire {

// Device registration.
inline constexpr std::string_view kDeviceId = "deviceId";
inline constexpr std::string_view kPlatform = "platform";
inline constexpr std::string_view kIdentityKey = "identityKey";
inline constexpr std::string_view kSignedPreKey = "signedPreKey";
inline constexpr std::string_view kOneTimePreKeys = "oneTimePreKeys";
inline constexpr std::string_view kKeyId = "keyId";
inline constexpr std::string_view kKey = "key";
inline constexpr std::string_view kSignature = "signature";

// Key bundles and consuming a one-time prekey.
inline constexpr std::string_view kBundles = "bundles";
inline constexpr std::string_view kOneTimePreKey = "oneTimePreKey";
inline constexpr std::string_view kOwnerUserId = "ownerUserId";
inline constexpr std::string_view kConsumed = "consumed";

// Switching a chat on, and the event that tells its members.
inline constexpr std::string_view kChatId = "chatId";
inline constexpr std::string_view kE2eeEnabled = "e2eeEnabled";

// The envelope: the `e2ee` entry of a message's metadata, and the fields every usable one has.
inline constexpr std::string_view kEnvelope = "e2ee";
inline constexpr std::string_view kAlgorithm = "algorithm";
inline constexpr std::string_view kSenderDeviceId = "senderDeviceId";
inline constexpr std::string_view kRecipientDeviceId = "recipientDeviceId";
inline constexpr std::string_view kNonce = "nonce";

// A public JSON Web Key of an elliptic curve.
inline constexpr std::string_view kJwkKeyType = "kty";
inline constexpr std::string_view kJwkCurve = "crv";
inline constexpr std::string_view kJwkX = "x";
inline constexpr std::string_view kJwkY = "y";
inline constexpr std::string_view kJwkPrivate = "d";
inline constexpr std::string_view kKeyTypeEc = "EC";
inline constexpr std::string_view kCurveP256 = "P-256";

}  // namespace zelta::e2ee::wire
