// Socket.IO packets as a connection receives them: a sequence of Engine.IO messages,
// text headers and the binary attachments that follow a binary event or ack. Every
// packet rebuilt must come back equal after it is encoded and decoded again, which is
// what the server relies on when it forwards packets.
//
// Input: records separated by '\n'; a record starting with 'b' is a binary message
// (the rest of the record), any other record a text message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "fuzz_support.h"
#include "socketio/packet.h"

namespace {

using namespace zelta::socketio;
using zelta::fuzz::require;

constexpr std::size_t kMaxAttachmentBytes = 4096;

void check_round_trip(const Packet& packet) {
    require(packet.attachments.size() <= kMaxAttachments, "attachments stay within the limit");
    const auto encoded = encode_packet(packet);
    require(encoded.binaries.size() == packet.attachments.size(),
            "every attachment is encoded once");
    PacketDecoder decoder(kMaxAttachmentBytes);
    auto outcome = decoder.add_text(encoded.text);
    for (const auto& binary : encoded.binaries) {
        require(std::holds_alternative<PacketDecoder::NeedMore>(outcome),
                "an encoded binary packet waits for its attachments");
        outcome = decoder.add_binary(binary);
    }
    const auto* again = std::get_if<Packet>(&outcome);
    require(again != nullptr, "an encoded packet decodes");
    require(*again == packet, "a packet survives encoding and decoding again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zelta::fuzz::Input input(data, size);
    PacketDecoder decoder(kMaxAttachmentBytes);
    while (!input.empty()) {
        const auto record = input.until('\n');
        const auto outcome = !record.empty() && record.front() == 'b'
                                 ? decoder.add_binary(std::string(record.substr(1)))
                                 : decoder.add_text(record);
        if (const auto* packet = std::get_if<Packet>(&outcome)) {
            check_round_trip(*packet);
        }
    }
    return 0;
}
