#pragma once

// Engine.IO protocol version 4 framing: the packets of one connection and the
// long-polling payload that carries several of them in one HTTP body.
// https://socket.io/docs/v4/engine-io-protocol/

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelta::socketio {

enum class EnginePacketType : char {
    Open = '0',
    Close = '1',
    Ping = '2',
    Pong = '3',
    Message = '4',
    Upgrade = '5',
    Noop = '6',
};

// One packet as received. Binary packets are always messages.
struct EnginePacket {
    EnginePacketType type = EnginePacketType::Message;
    std::string data;
    bool binary = false;

    bool operator==(const EnginePacket&) const = default;
};

// A packet ready to go out, shareable between the recipients of a broadcast.
// A text frame holds the full encoded packet ("4..." for a message); a binary
// frame holds the message's raw bytes.
struct OutFrame {
    std::shared_ptr<const std::string> data;
    bool binary = false;

    static OutFrame text(EnginePacketType type, std::string_view payload = {});
    static OutFrame bytes(std::string payload);
};

// Separates packets in a polling payload.
inline constexpr char kRecordSeparator = '\x1e';

// A WebSocket text frame or one record of a polling payload. nullopt when the
// type is unknown or the text is empty.
std::optional<EnginePacket> decode_text_packet(std::string_view text);

// A polling request body: records separated by \x1e, binary records as "b"
// and base64. nullopt when any record is malformed.
std::optional<std::vector<EnginePacket>> decode_payload(std::string_view body);

// The body of a polling response carrying `frames`.
std::string encode_payload(const std::vector<OutFrame>& frames);

}  // namespace zelta::socketio
