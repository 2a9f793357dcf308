#pragma once

#include <boost/json/object.hpp>
#include <string_view>

#include "common/result.h"

// The envelope of an end-to-end encrypted message: the `e2ee` entry of its metadata, beside a
// content that is the ciphertext. The service cannot read such a message; it only checks that
// the envelope is one a recipient can open and that the content is ciphertext-shaped.
namespace zelta::e2ee {

// Whether the metadata carries an envelope entry at all (of any shape, null included).
bool has_envelope(const boost::json::object& metadata);

// A message with an envelope must have one a recipient can use: an object whose algorithm,
// senderDeviceId, recipientDeviceId and nonce are non-empty text (other fields are the clients'
// and kept as sent), and content in unpadded base64url. Without an envelope there is nothing to
// check. The refusal (400) names the first rule broken.
[[nodiscard]] Result<void> check_envelope(const boost::json::object& metadata,
                                          std::string_view content);

}  // namespace zelta::e2ee
