// Engine.IO framing as a peer sends it: a WebSocket text frame, or a long-polling body
// of several records. A body that decodes must come back the same after the server
// encodes its packets again, since that is how a server hands packets on.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "socketio/engine_packet.h"

namespace {

using namespace zelta::socketio;

OutFrame frame_of(const EnginePacket& packet) {
    return packet.binary ? OutFrame::bytes(packet.data) : OutFrame::text(packet.type, packet.data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    (void)decode_text_packet(body);

    const auto packets = decode_payload(body);
    if (!packets) {
        return 0;
    }
    zelta::fuzz::require(!packets->empty(), "a decoded payload holds at least one packet");
    std::vector<OutFrame> frames;
    for (const auto& packet : *packets) {
        zelta::fuzz::require(!packet.binary || packet.type == EnginePacketType::Message,
                             "binary records are messages");
        frames.push_back(frame_of(packet));
    }
    const auto again = decode_payload(encode_payload(frames));
    zelta::fuzz::require(again.has_value(), "an encoded payload decodes");
    zelta::fuzz::require(*again == *packets, "a payload survives decoding and encoding again");
    return 0;
}
