#pragma once

// Socket.IO protocol version 5 packets, carried in Engine.IO messages.
// https://socket.io/docs/v4/socket-io-protocol/
//
//   <type>[<attachments>-][<namespace>,][<ack id>][<JSON data>]
//
// Binary arguments travel as separate Engine.IO binary messages after the
// text header; the JSON holds {"_placeholder":true,"num":i} where the i-th
// of them belongs.

#include <boost/json/value.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zelta::socketio {

enum class PacketType {
    Connect = 0,
    Disconnect = 1,
    Event = 2,
    Ack = 3,
    ConnectError = 4,
    BinaryEvent = 5,
    BinaryAck = 6,
};

// A decoder refuses packets announcing more binary attachments than this.
inline constexpr std::size_t kMaxAttachments = 1000;

struct Packet {
    PacketType type = PacketType::Event;
    std::string nsp = "/";
    std::optional<std::uint64_t> id;
    std::optional<boost::json::value> data;
    // Binary parts referenced by placeholders in `data`, in order.
    std::vector<std::string> attachments;

    bool operator==(const Packet&) const = default;
};

struct EncodedPacket {
    std::string text;                   // the header packet
    std::vector<std::string> binaries;  // to send after it, as binary messages
};

// Encodes `packet`; an Event or Ack with attachments goes out as BinaryEvent
// or BinaryAck.
EncodedPacket encode_packet(const Packet& packet);

// The JSON for the i-th binary attachment.
boost::json::value binary_placeholder(std::size_t index);

// Reassembles packets from a connection's Engine.IO messages. One decoder per
// connection; not thread-safe.
class PacketDecoder {
public:
    // Rebuilt packets whose attachments add up to more than `maxAttachmentBytes`
    // are refused.
    explicit PacketDecoder(std::size_t maxAttachmentBytes) : maxBytes_(maxAttachmentBytes) {}

    struct NeedMore {};
    struct Failure {
        std::string reason;
    };
    using Outcome = std::variant<Packet, NeedMore, Failure>;

    // A text message: a whole packet, the header of a binary packet (then
    // NeedMore until its attachments have arrived) or an error.
    Outcome add_text(std::string_view text);
    // A binary message: the next attachment of the packet being rebuilt.
    Outcome add_binary(std::string bytes);

private:
    const std::size_t maxBytes_;
    std::optional<Packet> pending_;
    std::size_t expected_ = 0;
    std::size_t bytes_ = 0;
};

// Parses one text packet, without its attachments; `attachments` receives the
// announced count. Exposed for tests.
PacketDecoder::Outcome parse_packet_text(std::string_view text, std::size_t& attachments);

}  // namespace zelta::socketio
