/*
 * Builds and parses Engine.IO frames: a single packet is one type character followed by its
 * payload, and a long-polling body joins several records with the record separator. Outgoing
 * frames keep their encoded bytes behind a shared pointer so one frame can be queued for many
 * recipients. encode_payload turns a list of frames into one body. decode_payload splits a request
 * body, base64-decodes records that start with 'b', and passes every other record to
 * decode_text_packet.
 */
#include "socketio/engine_packet.h"

#include "net/text.h"

namespace zelta::socketio {

OutFrame OutFrame::text(EnginePacketType type, std::string_view payload) {
    std::string encoded;
    // One extra byte for the type character, so "hello" sent as a Message reserves 6 bytes for
    // "4hello".
    encoded.reserve(payload.size() + 1);
    encoded.push_back(static_cast<char>(type));
    encoded.append(payload);
    return OutFrame{std::make_shared<const std::string>(std::move(encoded)), false};
}

OutFrame OutFrame::bytes(std::string payload) {
    return OutFrame{std::make_shared<const std::string>(std::move(payload)), true};
}

std::optional<EnginePacket> decode_text_packet(std::string_view text) {
    // The type character must lie between '0' (Open) and '6' (Noop); an empty record is refused
    // here as well.
    if (text.empty() || text.front() < '0' || text.front() > '6') {
        return std::nullopt;
    }
    return EnginePacket{static_cast<EnginePacketType>(text.front()), std::string(text.substr(1)),
                        false};
}

std::optional<std::vector<EnginePacket>> decode_payload(std::string_view body) {
    std::vector<EnginePacket> packets;
    while (true) {
        // When no separator is left, find returns npos and the record is the whole rest of the
        // body.
        const auto end = body.find(kRecordSeparator);
        const auto record = body.substr(0, end);
        // The 'b' test comes first because decode_text_packet would refuse 'b' as an unknown type.
        if (!record.empty() && record.front() == 'b') {
            auto bytes = net::base64_decode(record.substr(1));
            if (!bytes) {
                return std::nullopt;
            }
            packets.push_back({EnginePacketType::Message, std::move(*bytes), true});
        } else {
            auto packet = decode_text_packet(record);
            if (!packet) {
                return std::nullopt;
            }
            packets.push_back(std::move(*packet));
        }
        if (end == std::string_view::npos) {
            return packets;
        }
        // Steps past the separator; a trailing separator leaves an empty body, whose empty record
        // is then refused on the next pass.
        body.remove_prefix(end + 1);
    }
}

std::string encode_payload(const std::vector<OutFrame>& frames) {
    std::string body;
    for (const auto& frame : frames) {
        // Separators go only between frames, so an empty list yields an empty body.
        if (!body.empty()) {
            body.push_back(kRecordSeparator);
        }
        if (frame.binary) {
            body.push_back('b');
            body += net::base64_encode(*frame.data);
        } else {
            body += *frame.data;
        }
    }
    return body;
}

}  // namespace zelta::socketio
