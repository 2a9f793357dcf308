/*
 * Client-facing refusal texts for the end-to-end encryption routes, grouped by the HTTP status
 * they are sent with. The parsers in e2ee_json.cpp wrap the 400 texts in a BadRequest Error. The
 * handlers pass the 404 and chat texts to chats::refusal with their code.
 */
#pragma once

#include <string_view>

// The texts of every refusal the end-to-end encryption routes and checks answer with, as the
// client shows them.
namespace zelta::e2ee::errors {

// 400: device registration.
inline constexpr std::string_view kBodyNotObject = "Request body must be a JSON object";
// e2ee_json_test.cpp compares whole refusal strings and keeps its own copies of this text,
// kBadSignedPreKey and kBadOneTimePreKeys, prefixed with "400 ". Rewording one of these means
// changing the test's constant too.
inline constexpr std::string_view kBadDeviceId =
    "deviceId must be 1 to 64 characters of A-Z, a-z, 0-9, - and _";
inline constexpr std::string_view kBadPlatform = "platform must be text of at most 512 bytes";
// Returned when identityKey is missing, null or any non-string JSON, including a key sent as a
// JSON object instead of its serialized text.
inline constexpr std::string_view kIdentityKeyNotText =
    "identityKey must be the JSON text of a public JSON Web Key";
// The length is checked on the raw text before any parsing, so an oversized value gets this
// message even when it is not valid JSON.
inline constexpr std::string_view kIdentityKeyTooLong = "identityKey must be at most 4096 bytes";
inline constexpr std::string_view kIdentityKeyNotJson = "identityKey must be valid JSON text";
inline constexpr std::string_view kIdentityKeyNotP256 =
    "identityKey must be an EC key on the P-256 curve (kty \"EC\", crv \"P-256\")";
inline constexpr std::string_view kIdentityKeyBadCoordinates =
    "identityKey x and y must each be 32 bytes in unpadded base64url";
inline constexpr std::string_view kIdentityKeyNotOnCurve =
    "identityKey is not a point on the P-256 curve";
inline constexpr std::string_view kIdentityKeyPrivate =
    "identityKey must be a public key: it must not carry the private part \"d\"";
// One message covers every fault in signedPreKey: not an object, a bad keyId, an empty or long
// key, or a missing or long signature. An empty signature is not refused.
inline constexpr std::string_view kBadSignedPreKey =
    "signedPreKey must be an object with keyId (a whole number of 0 or more), key (non-empty "
    "text) and signature (text), each text at most 4096 bytes";
inline constexpr std::string_view kBadOneTimePreKeys =
    "oneTimePreKeys must be a list of objects with keyId (a whole number of 0 or more) and key "
    "(non-empty text of at most 4096 bytes)";
// The parser checks the count before it looks at any item, so a list that is too long gets this
// text even if its items are also malformed.
inline constexpr std::string_view kTooManyOneTimePreKeys =
    "oneTimePreKeys may hold at most 100 keys";
inline constexpr std::string_view kRepeatedOneTimePreKey = "oneTimePreKeys must not repeat a keyId";

// 400: consuming a one-time prekey.
inline constexpr std::string_view kOwnerUserIdRequired = "ownerUserId is required";
inline constexpr std::string_view kDeviceIdRequired = "deviceId is required";
inline constexpr std::string_view kBadKeyId = "keyId must be a whole number of 0 or more";

// 400: chats and messages.
inline constexpr std::string_view kDirectChatsOnly =
    "Only direct chats can be end-to-end encrypted";
inline constexpr std::string_view kEnvelopeNotObject = "metadata.e2ee must be a JSON object";
inline constexpr std::string_view kBadCiphertext =
    "An encrypted message's content must be non-empty unpadded base64url text";
inline constexpr std::string_view kEncryptedTextOnly = "Only text messages can be encrypted";
inline constexpr std::string_view kEncryptedInDirectChatsOnly =
    "Encrypted messages can only be sent in direct chats";
inline constexpr std::string_view kEditNeedsEnvelope =
    "An encrypted message can only be edited with new content sealed in a new metadata.e2ee";
inline constexpr std::string_view kEditCannotEncrypt =
    "A message sent in plain text cannot be edited into an encrypted one";
inline constexpr std::string_view kEncryptedNotTranslatable =
    "Encrypted messages cannot be translated";

// 404.
inline constexpr std::string_view kUserNotFound = "User not found";
// Used by consume_prekey both for an unknown key and for one already consumed, because the store's
// answer does not tell the two apart.
inline constexpr std::string_view kPreKeyNotFound =
    "No such one-time prekey, or it has been used already";

}  // namespace zelta::e2ee::errors
