#pragma once

// WebSocket framing once the handshake is done: a reader of what a client
// sends (masked frames, messages in fragments, control frames between them)
// and the header of what the server sends (unmasked, never fragmented).
// Owning the framing lets a connection parse every frame one read brought and
// write every queued frame in one system call.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelta::socketio {

enum class WsOpcode : std::uint8_t {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xA,
};

// Close codes this server sends.
inline constexpr std::uint16_t kWsCloseNormal = 1000;
inline constexpr std::uint16_t kWsCloseProtocolError = 1002;
inline constexpr std::uint16_t kWsCloseNoStatus = 1005;  // received only: a close without a code
inline constexpr std::uint16_t kWsCloseInvalidData = 1007;
inline constexpr std::uint16_t kWsCloseTooBig = 1009;

// One thing the client said.
struct WsEvent {
    enum class Kind {
        Message,  // a whole text or binary message in `data`
        Ping,     // `data`: the payload the pong must carry
        Pong,
        Close,  // `code` (kWsCloseNoStatus when none was given), `data`: the reason
        Fail,   // the client broke the protocol: close with `code`; nothing follows
    };
    Kind kind = Kind::Message;
    bool binary = false;
    std::string data;
    std::uint16_t code = 0;

    bool operator==(const WsEvent&) const = default;
};

// Reads a client's byte stream into events. Received bytes go into the span
// `prepare` hands out and are declared by `commit`; `next` then yields the
// events they complete, one at a time, until more bytes are needed. After a
// Fail it yields nothing more.
class WsReader {
public:
    // `maxMessage`: the largest message accepted, fragments together.
    explicit WsReader(std::size_t maxMessage);

    // Room for at least the rest of the frame being received, and never
    // less than `minimum` bytes.
    std::span<char> prepare(std::size_t minimum = 16 * 1024);
    void commit(std::size_t received);

    std::optional<WsEvent> next();

private:
    std::optional<WsEvent> fail(std::uint16_t code);

    const std::size_t maxMessage_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;   // first unread byte
    std::size_t end_ = 0;     // past the last received byte
    std::size_t wanted_ = 0;  // bytes the frame at begin_ needs in all, once its header is known
    // A fragmented message being put together.
    bool inMessage_ = false;
    bool messageBinary_ = false;
    std::string message_;
    bool failed_ = false;
};

// The header of an unmasked server frame with FIN set.
struct WsHeader {
    std::array<char, 10> bytes{};
    std::uint8_t size = 0;

    std::string_view view() const { return {bytes.data(), size}; }
};
WsHeader ws_header(WsOpcode opcode, std::size_t payloadSize);

// A whole server frame: header and payload.
std::string ws_frame(WsOpcode opcode, std::string_view payload);

// The payload of a close frame carrying `code`.
std::string ws_close_payload(std::uint16_t code);

bool is_valid_utf8(std::string_view text);

}  // namespace zelta::socketio
