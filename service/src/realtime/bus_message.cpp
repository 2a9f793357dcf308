/*
 * Turns bus commands into one JSON object each and back. encode_bus_message writes the version and
 * the sender, then lets Encode add the fields of whichever command the variant holds.
 * decode_bus_message checks the version, sender and type, and decode_command chooses the command
 * by its type. Each field that command needs is then checked, and the first bad one rejects the
 * whole message. encoded_by knows this instance's own messages from the fixed start of the encoded
 * text alone, which depends on the encoder writing "v" and "from" first.
 */
#include "realtime/bus_message.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include "common/json_parse.h"
#include "net/text.h"

namespace zelta::realtime {

namespace {

namespace json = boost::json;

// Written into every message and required when decoding; encoded_by also builds its expected
// prefix from it.
constexpr int kVersion = 2;

struct Encode {
    // The object being filled; encode_bus_message has already put "v" and "from" into it.
    json::object& out;

    void operator()(const RoomEmit& emit) const {
        out["type"] = "emit";
        out["rooms"] = json::array(emit.rooms.begin(), emit.rooms.end());
        out["event"] = emit.event;
        // Args go in as JSON as they are, while the raw binary attachments travel base64-encoded
        // under "binaries", in the same order.
        out["args"] = emit.payload.args;
        if (!emit.payload.binaries.empty()) {
            json::array binaries;
            for (const auto& bytes : emit.payload.binaries) {
                binaries.emplace_back(net::base64_encode(bytes));
            }
            out["binaries"] = std::move(binaries);
        }
        // Optional fields are written only when set, and the decoder reads an absent "binaries",
        // "except" or "version" as empty.
        if (!emit.exceptSocketId.empty()) {
            out["except"] = emit.exceptSocketId;
        }
        if (emit.version) {
            out["version"] = {{"key", emit.version->key}, {"n", emit.version->version}};
        }
    }
    void operator()(const RoomLeave& leave) const {
        out["type"] = "leave";
        out["userId"] = leave.userId;
        out["chatId"] = leave.chatId;
    }
    void operator()(const SessionDisconnect& disconnect) const {
        out["type"] = "disconnect-session";
        out["userId"] = disconnect.userId;
        out["sessionId"] = disconnect.sessionId;
    }
    void operator()(const UserDisconnect& disconnect) const {
        out["type"] = "disconnect-user";
        out["userId"] = disconnect.userId;
    }
};

// A non-empty string field.
std::optional<std::string> text_field(const json::object& object, std::string_view name) {
    const auto* value = object.if_contains(name);
    // A missing field, a non-string value and "" all give nullopt alike.
    if (value == nullptr || !value->is_string() || value->get_string().empty()) {
        return std::nullopt;
    }
    return std::string(value->get_string());
}

// A non-empty list of non-empty strings.
std::optional<std::vector<std::string>> text_list_field(const json::object& object,
                                                        std::string_view name) {
    const auto* value = object.if_contains(name);
    if (value == nullptr || !value->is_array() || value->get_array().empty()) {
        return std::nullopt;
    }
    std::vector<std::string> texts;
    texts.reserve(value->get_array().size());
    for (const auto& item : value->get_array()) {
        // One bad item rejects the whole list, so ["r",""] and ["r",1] both give nullopt.
        if (!item.is_string() || item.get_string().empty()) {
            return std::nullopt;
        }
        texts.emplace_back(item.get_string());
    }
    return texts;
}

// Takes the object by non-const reference because the args array is moved out of it, not copied.
std::optional<RoomEmit> decode_emit(json::object& object) {
    auto rooms = text_list_field(object, "rooms");
    auto event = text_field(object, "event");
    auto* args = object.if_contains("args");
    // Rooms, event and an args array are required. "binaries", "except" and "version" are optional
    // but must be well formed when present.
    if (!rooms || !event || args == nullptr || !args->is_array()) {
        return std::nullopt;
    }
    RoomEmit emit{.rooms = std::move(*rooms), .event = std::move(*event)};
    emit.payload.args = std::move(args->get_array());
    if (const auto* binaries = object.if_contains("binaries")) {
        if (!binaries->is_array()) {
            return std::nullopt;
        }
        for (const auto& encoded : binaries->get_array()) {
            // A non-string item and text that libsodium cannot decode both count as a bad binary
            // and reject the message.
            auto bytes = encoded.is_string() ? net::base64_decode(encoded.get_string())
                                             : std::optional<std::string>();
            if (!bytes) {
                return std::nullopt;
            }
            emit.payload.binaries.push_back(std::move(*bytes));
        }
    }
    if (const auto* except = object.if_contains("except")) {
        if (!except->is_string()) {
            return std::nullopt;
        }
        // An empty "except" is accepted and leaves exceptSocketId empty, which is the same as
        // having no field.
        emit.exceptSocketId = std::string(except->get_string());
    }
    if (const auto* version = object.if_contains("version")) {
        const auto* fields = version->if_object();
        auto key = fields ? text_field(*fields, "key") : std::nullopt;
        const auto* n = fields ? fields->if_contains("n") : nullptr;
        // is_int64 rejects text, fractions and numbers too large for a signed 64-bit value.
        // Together with the check for zero and below, only positive versions get through.
        if (!key || n == nullptr || !n->is_int64() || n->get_int64() <= 0) {
            return std::nullopt;
        }
        emit.version = EmitVersion{.key = std::move(*key), .version = n->get_int64()};
    }
    return emit;
}

std::optional<BusCommand> decode_command(json::object& object, std::string_view type) {
    if (type == "emit") {
        auto emit = decode_emit(object);
        return emit ? std::optional<BusCommand>(std::move(*emit)) : std::nullopt;
    }
    // Every other type needs a userId, so it is read once before the types are told apart. An
    // unknown type falls through to nullopt at the end.
    auto userId = text_field(object, "userId");
    if (!userId) {
        return std::nullopt;
    }
    if (type == "leave") {
        auto chatId = text_field(object, "chatId");
        return chatId ? std::optional<BusCommand>(RoomLeave{std::move(*userId), std::move(*chatId)})
                      : std::nullopt;
    }
    if (type == "disconnect-session") {
        auto sessionId = text_field(object, "sessionId");
        return sessionId ? std::optional<BusCommand>(
                               SessionDisconnect{std::move(*userId), std::move(*sessionId)})
                         : std::nullopt;
    }
    if (type == "disconnect-user") {
        return BusCommand(UserDisconnect{std::move(*userId)});
    }
    return std::nullopt;
}

}  // namespace

std::string encode_bus_message(std::string_view from, const BusCommand& command) {
    // "v" and "from" come first, as encoded_by reads them.
    json::object out{{"v", kVersion}, {"from", from}};
    std::visit(Encode{out}, command);
    return json::serialize(out);
}

bool encoded_by(std::string_view text, std::string_view from) {
    // Built once and compared with the serializer's output, which has no spaces, so it is exactly
    // the text before the sender's id.
    static const std::string kStart = R"({"v":)" + std::to_string(kVersion) + R"(,"from":")";
    // The text must hold one byte past the id, and that byte must be the closing quote. This keeps
    // "i1" from matching "i10", where the byte after "i1" is '0'.
    return text.size() > kStart.size() + from.size() && text.starts_with(kStart) &&
           text.substr(kStart.size(), from.size()) == from &&
           text[kStart.size() + from.size()] == '"';
}

std::optional<BusMessage> decode_bus_message(std::string_view text) {
    boost::system::error_code ec;
    auto parsed = parse_json(text, ec);
    if (ec || !parsed.is_object()) {
        return std::nullopt;
    }
    auto& object = parsed.get_object();
    const auto* version = object.if_contains("v");
    auto from = text_field(object, "from");
    auto type = text_field(object, "type");
    // The version must be this exact integer. The same number written as text, or any other
    // number, decodes to nothing.
    if (version == nullptr || !version->is_int64() || version->get_int64() != kVersion || !from ||
        !type) {
        return std::nullopt;
    }
    // The type string decides which command's fields are read; the fields other types use are
    // never looked at.
    auto command = decode_command(object, *type);
    if (!command) {
        return std::nullopt;
    }
    return BusMessage{.from = std::move(*from), .command = std::move(*command)};
}

}  // namespace zelta::realtime
