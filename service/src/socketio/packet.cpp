/*
 * Encodes Socket.IO packets into a text header plus binary attachments, and parses them back.
 * parse_packet_text reads a header field by field in wire order: type, attachment count,
 * namespace, ack id, then JSON. It then checks the shape of the data for that type through
 * is_data_valid. PacketDecoder wraps this for one connection: a binary header with a nonzero count
 * waits in pending_ while add_binary collects that many attachments and counts their bytes against
 * the limit. Placeholder indexes are checked only after all attachments have arrived. Errors come
 * back as a Failure carrying a reason.
 */
#include "socketio/packet.h"

#include <boost/json/serialize.hpp>

#include "common/json_parse.h"

namespace zelta::socketio {

namespace {

using Failure = PacketDecoder::Failure;

// Event names that Socket.IO keeps for itself; a client may not send them.
bool is_reserved_event(std::string_view name) {
    // Matching is exact and case-sensitive, so "Disconnect" still counts as an ordinary event
    // name.
    return name == "connect" || name == "connect_error" || name == "disconnect" ||
           name == "disconnecting" || name == "newListener" || name == "removeListener";
}

// Connect may carry an object or nothing, Disconnect must carry nothing, ConnectError needs a
// string or an object, events need a non-empty array, and acks need any array.
bool is_data_valid(PacketType type, const std::optional<boost::json::value>& data) {
    switch (type) {
        case PacketType::Connect:
            return !data || data->is_object();
        case PacketType::Disconnect:
            return !data;
        case PacketType::ConnectError:
            return data && (data->is_string() || data->is_object());
        case PacketType::Event:
        case PacketType::BinaryEvent: {
            if (!data || !data->is_array() || data->as_array().empty()) {
                return false;
            }
            const auto& name = data->as_array().front();
            // The first element is the event name: "2[42]" passes, while "2[{}]" and
            // "2[\"disconnect\"]" are refused.
            return name.is_number() || (name.is_string() && !is_reserved_event(name.as_string()));
        }
        case PacketType::Ack:
        case PacketType::BinaryAck:
            return data && data->is_array();
    }
    // Reached only if type holds a value outside the listed enumerators.
    return false;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Every placeholder names an attachment that exists.
bool placeholders_valid(const boost::json::value& value, std::size_t count) {
    if (const auto* array = value.if_array()) {
        for (const auto& item : *array) {
            if (!placeholders_valid(item, count)) {
                return false;
            }
        }
        return true;
    }
    const auto* object = value.if_object();
    if (object == nullptr) {
        // Strings, numbers, booleans and null cannot hold a placeholder.
        return true;
    }
    // An object whose _placeholder is true is treated as a leaf. Its num must convert to int64 and
    // satisfy 0 <= num < count, so with count 1, num 0 passes while 1 and -1 fail. Objects without
    // a true flag are searched like ordinary objects.
    if (const auto* flag = object->if_contains("_placeholder");
        flag && flag->is_bool() && flag->get_bool()) {
        const auto* num = object->if_contains("num");
        if (num == nullptr || !num->is_number()) {
            return false;
        }
        boost::system::error_code ec;
        const auto index = num->to_number<std::int64_t>(ec);
        return !ec && index >= 0 && static_cast<std::size_t>(index) < count;
    }
    for (const auto& [key, item] : *object) {
        if (!placeholders_valid(item, count)) {
            return false;
        }
    }
    return true;
}

}  // namespace

EncodedPacket encode_packet(const Packet& packet) {
    auto type = packet.type;
    // Only Event and Ack are promoted; every other type keeps its own type even when it has
    // attachments.
    if (!packet.attachments.empty()) {
        if (type == PacketType::Event) {
            type = PacketType::BinaryEvent;
        } else if (type == PacketType::Ack) {
            type = PacketType::BinaryAck;
        }
    }
    EncodedPacket out;
    // PacketType values run from 0 to 6, so the type is always one digit.
    out.text = std::to_string(static_cast<int>(type));
    if (type == PacketType::BinaryEvent || type == PacketType::BinaryAck) {
        // Two attachments on an event give the prefix "52-".
        out.text += std::to_string(packet.attachments.size());
        out.text += '-';
        out.binaries = packet.attachments;
    }
    // The default namespace is left out. Any other namespace is followed by a comma even when
    // nothing comes after it, for example "1/custom,".
    if (packet.nsp != "/") {
        out.text += packet.nsp;
        out.text += ',';
    }
    if (packet.id) {
        // The id sits right against the JSON; the parser ends the id at the first non-digit, which
        // for array or object data is '[' or '{'.
        out.text += std::to_string(*packet.id);
    }
    if (packet.data) {
        out.text += boost::json::serialize(*packet.data);
    }
    return out;
}

boost::json::value binary_placeholder(std::size_t index) {
    // Produces exactly the shape that placeholders_valid accepts.
    return boost::json::object{{"_placeholder", true}, {"num", index}};
}

PacketDecoder::Outcome parse_packet_text(std::string_view text, std::size_t& attachments) {
    // Zeroed first, so non-binary packets and failures on the type report no attachments to
    // add_text.
    attachments = 0;
    if (text.empty() || text.front() < '0' || text.front() > '6') {
        return Failure{"unknown packet type"};
    }
    Packet packet;
    // Subtracting '0' maps the characters '0'..'6' onto the enumerator values 0..6.
    packet.type = static_cast<PacketType>(text.front() - '0');
    std::size_t i = 1;

    if (packet.type == PacketType::BinaryEvent || packet.type == PacketType::BinaryAck) {
        const auto dash = text.find('-', i);
        // The count must be one to four characters followed by a dash: "5-[" and "51[" are
        // refused, and a non-digit such as in "5a-" fails in the loop below. The four-digit cap
        // keeps the sum far from overflow.
        if (dash == std::string_view::npos || dash == i || dash - i > 4) {
            return Failure{"illegal attachments"};
        }
        for (; i < dash; ++i) {
            if (!is_digit(text[i])) {
                return Failure{"illegal attachments"};
            }
            attachments = attachments * 10 + static_cast<std::size_t>(text[i] - '0');
        }
        // "59999-" parses as 9999, which exceeds kMaxAttachments.
        if (attachments > kMaxAttachments) {
            return Failure{"too many attachments"};
        }
        i = dash + 1;
    }

    // A namespace is present only when the next character is '/'. It runs to the comma, or to the
    // end when there is none, so "0/custom" yields "/custom" and leaves nothing else to parse.
    if (i < text.size() && text[i] == '/') {
        const auto comma = text.find(',', i);
        packet.nsp = std::string(
            text.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i));
        i = comma == std::string_view::npos ? text.size() : comma + 1;
    }

    if (i < text.size() && is_digit(text[i])) {
        std::uint64_t id = 0;
        for (; i < text.size() && is_digit(text[i]); ++i) {
            // Ack ids are JavaScript numbers; beyond 2^53 they lose precision.
            if (id > (std::uint64_t{1} << 53) / 10) {
                return Failure{"invalid ack id"};
            }
            id = id * 10 + static_cast<std::uint64_t>(text[i] - '0');
        }
        packet.id = id;
    }

    // The rest must parse as JSON; the tests expect trailing text such as "2[\"a\"]xyz" to be
    // refused.
    if (i < text.size()) {
        boost::system::error_code ec;
        auto data = parse_json(text.substr(i), ec);
        if (ec) {
            return Failure{"invalid payload"};
        }
        packet.data = std::move(data);
    }
    // This runs even when there is no data, which is how bare "2" and "4" are refused.
    if (!is_data_valid(packet.type, packet.data)) {
        return Failure{"invalid payload"};
    }
    // With a nonzero count, placeholders are checked later in add_binary, once the attachments
    // they point at exist.
    if (packet.data && attachments == 0 &&
        (packet.type == PacketType::BinaryEvent || packet.type == PacketType::BinaryAck)) {
        // A binary packet without attachments is well-formed but pointless;
        // it still has to reference nothing.
        if (!placeholders_valid(*packet.data, 0)) {
            return Failure{"illegal attachments"};
        }
    }
    return packet;
}

PacketDecoder::Outcome PacketDecoder::add_text(std::string_view text) {
    if (pending_) {
        // pending_ is left as it is, so the packet being rebuilt still expects its attachments.
        return Failure{"got plaintext data when reconstructing a packet"};
    }
    std::size_t attachments = 0;
    auto outcome = parse_packet_text(text, attachments);
    // Failures, non-binary packets and binary packets announcing zero attachments return at once;
    // only a nonzero count starts reassembly.
    if (attachments == 0 || !std::holds_alternative<Packet>(outcome)) {
        return outcome;
    }
    pending_ = std::move(std::get<Packet>(outcome));
    expected_ = attachments;
    // The byte total restarts for each reassembled packet.
    bytes_ = 0;
    return NeedMore{};
}

PacketDecoder::Outcome PacketDecoder::add_binary(std::string bytes) {
    if (!pending_) {
        return Failure{"got binary data when not reconstructing a packet"};
    }
    bytes_ += bytes.size();
    // With a limit of 16, two 10-byte attachments reach 20 on the second, and the pending packet
    // is dropped.
    if (bytes_ > maxBytes_) {
        pending_.reset();
        return Failure{"attachments too large"};
    }
    pending_->attachments.push_back(std::move(bytes));
    // pending_ stays set until the announced count has arrived, so the caller keeps receiving
    // NeedMore.
    if (pending_->attachments.size() < expected_) {
        return NeedMore{};
    }
    Packet packet = std::move(*pending_);
    // Cleared before the placeholder check, so the decoder is ready for a new header whether or
    // not the packet passes.
    pending_.reset();
    // data is present here because is_data_valid requires it for both binary types.
    if (!placeholders_valid(*packet.data, packet.attachments.size())) {
        return Failure{"illegal attachments"};
    }
    return packet;
}

}  // namespace zelta::socketio
