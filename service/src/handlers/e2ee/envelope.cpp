#include "handlers/e2ee/envelope.h"

#include <array>
#include <string>

#include "handlers/e2ee/e2ee_errors.h"
#include "handlers/e2ee/e2ee_wire.h"
#include "handlers/e2ee/keys.h"

namespace zelta::e2ee {

namespace {

// What a recipient needs to find its key and open the message.
constexpr std::array kRequiredFields{wire::kAlgorithm, wire::kSenderDeviceId,
                                     wire::kRecipientDeviceId, wire::kNonce};

Error bad_request(std::string text) {
    return Error{.code = ErrorCode::BadRequest, .message = std::move(text)};
}

}  // namespace

bool has_envelope(const boost::json::object& metadata) {
    return metadata.contains(wire::kEnvelope);
}

Result<void> check_envelope(const boost::json::object& metadata, std::string_view content) {
    const auto* entry = metadata.if_contains(wire::kEnvelope);
    if (entry == nullptr) {
        return {};
    }
    const auto* envelope = entry->if_object();
    if (envelope == nullptr) {
        return bad_request(std::string(errors::kEnvelopeNotObject));
    }
    for (const auto field : kRequiredFields) {
        const auto* value = envelope->if_contains(field);
        if (value == nullptr || !value->is_string() || value->get_string().empty()) {
            return bad_request("metadata.e2ee." + std::string(field) + " must be non-empty text");
        }
    }
    if (!is_unpadded_base64url(content)) {
        return bad_request(std::string(errors::kBadCiphertext));
    }
    return {};
}

}  // namespace zelta::e2ee
