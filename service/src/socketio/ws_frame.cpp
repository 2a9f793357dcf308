#include "socketio/ws_frame.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zelta::socketio {
namespace {

constexpr std::uint8_t kFin = 0x80;
constexpr std::uint8_t kReserved = 0x70;
constexpr std::uint8_t kOpcodeBits = 0x0F;
constexpr std::uint8_t kMasked = 0x80;
constexpr std::uint8_t kLengthBits = 0x7F;
constexpr std::size_t kMaxControlPayload = 125;

bool is_control(std::uint8_t opcode) { return (opcode & 0x8) != 0; }

bool is_known(std::uint8_t opcode) {
    switch (static_cast<WsOpcode>(opcode)) {
        case WsOpcode::Continuation:
        case WsOpcode::Text:
        case WsOpcode::Binary:
        case WsOpcode::Close:
        case WsOpcode::Ping:
        case WsOpcode::Pong:
            return true;
    }
    return false;
}

// Codes a peer may put in a close frame (1004–1006 and 1015 are never sent).
bool is_sendable_close_code(std::uint16_t code) {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) ||
           (code >= 3000 && code <= 4999);
}

void unmask(char* data, std::size_t size, const std::uint8_t* key) {
    std::uint32_t word;
    std::memcpy(&word, key, 4);
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        std::uint32_t chunk;
        std::memcpy(&chunk, data + i, 4);
        chunk ^= word;
        std::memcpy(data + i, &chunk, 4);
    }
    for (; i < size; ++i) {
        data[i] = static_cast<char>(static_cast<std::uint8_t>(data[i]) ^ key[i % 4]);
    }
}

}  // namespace

WsReader::WsReader(std::size_t maxMessage) : maxMessage_(maxMessage) {}

std::span<char> WsReader::prepare(std::size_t minimum) {
    if (begin_ == end_) {
        begin_ = end_ = 0;
    }
    const std::size_t pending = end_ - begin_;
    const std::size_t room = std::max(minimum, wanted_ > pending ? wanted_ - pending : 0);
    if (buffer_.size() - end_ < room) {
        // Move the unread bytes to the front before growing.
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, pending);
            begin_ = 0;
            end_ = pending;
        }
        if (buffer_.size() - end_ < room) {
            buffer_.resize(end_ + room);
        }
    }
    return {buffer_.data() + end_, buffer_.size() - end_};
}

void WsReader::commit(std::size_t received) { end_ = std::min(end_ + received, buffer_.size()); }

std::optional<WsEvent> WsReader::fail(std::uint16_t code) {
    failed_ = true;
    message_.clear();
    message_.shrink_to_fit();
    return WsEvent{.kind = WsEvent::Kind::Fail, .data = {}, .code = code};
}

std::optional<WsEvent> WsReader::next() {
    while (!failed_) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer_.data() + begin_);
        const std::size_t available = end_ - begin_;
        wanted_ = 0;
        if (available < 2) {
            return std::nullopt;
        }
        const std::uint8_t opcode = bytes[0] & kOpcodeBits;
        const bool fin = (bytes[0] & kFin) != 0;
        if ((bytes[0] & kReserved) != 0 || !is_known(opcode) || (bytes[1] & kMasked) == 0) {
            return fail(kWsCloseProtocolError);
        }
        std::size_t headerSize = 2;
        std::uint64_t length = bytes[1] & kLengthBits;
        if (length == 126) {
            headerSize = 4;
        } else if (length == 127) {
            headerSize = 10;
        }
        if (available < headerSize) {
            return std::nullopt;
        }
        if (length == 126) {
            length = (std::uint64_t{bytes[2]} << 8) | bytes[3];
            if (length < 126) {
                return fail(kWsCloseProtocolError);  // not the shortest form
            }
        } else if (length == 127) {
            length = 0;
            for (int i = 2; i < 10; ++i) {
                length = (length << 8) | bytes[i];
            }
            if (length >> 63 != 0 || length <= 0xFFFF) {
                return fail(kWsCloseProtocolError);
            }
        }
        if (is_control(opcode)) {
            if (!fin || length > kMaxControlPayload) {
                return fail(kWsCloseProtocolError);
            }
        } else {
            const bool continuation = opcode == static_cast<std::uint8_t>(WsOpcode::Continuation);
            if (continuation != inMessage_) {
                return fail(kWsCloseProtocolError);  // a stray fragment or an interrupted message
            }
            // Refused before it is buffered: a client cannot make the server hold more.
            if (length > maxMessage_ - message_.size()) {
                return fail(kWsCloseTooBig);
            }
        }
        const std::size_t frameSize = headerSize + 4 + static_cast<std::size_t>(length);
        if (available < frameSize) {
            wanted_ = frameSize;
            return std::nullopt;
        }
        char* payload = buffer_.data() + begin_ + headerSize + 4;
        const auto size = static_cast<std::size_t>(length);
        unmask(payload, size, bytes + headerSize);
        begin_ += frameSize;
        const std::string_view body(payload, size);

        switch (static_cast<WsOpcode>(opcode)) {
            case WsOpcode::Ping:
                return WsEvent{.kind = WsEvent::Kind::Ping, .data = std::string(body)};
            case WsOpcode::Pong:
                return WsEvent{.kind = WsEvent::Kind::Pong, .data = std::string(body)};
            case WsOpcode::Close: {
                if (size == 0) {
                    return WsEvent{
                        .kind = WsEvent::Kind::Close, .data = {}, .code = kWsCloseNoStatus};
                }
                if (size == 1) {
                    return fail(kWsCloseProtocolError);
                }
                const auto code = static_cast<std::uint16_t>(
                    (static_cast<std::uint8_t>(body[0]) << 8) | static_cast<std::uint8_t>(body[1]));
                if (!is_sendable_close_code(code)) {
                    return fail(kWsCloseProtocolError);
                }
                if (!is_valid_utf8(body.substr(2))) {
                    return fail(kWsCloseInvalidData);
                }
                return WsEvent{.kind = WsEvent::Kind::Close,
                               .data = std::string(body.substr(2)),
                               .code = code};
            }
            case WsOpcode::Text:
            case WsOpcode::Binary:
                if (fin) {
                    const bool binary = opcode == static_cast<std::uint8_t>(WsOpcode::Binary);
                    if (!binary && !is_valid_utf8(body)) {
                        return fail(kWsCloseInvalidData);
                    }
                    return WsEvent{.kind = WsEvent::Kind::Message,
                                   .binary = binary,
                                   .data = std::string(body)};
                }
                inMessage_ = true;
                messageBinary_ = opcode == static_cast<std::uint8_t>(WsOpcode::Binary);
                message_.assign(body);
                continue;
            case WsOpcode::Continuation:
                message_.append(body);
                if (!fin) {
                    continue;
                }
                inMessage_ = false;
                if (!messageBinary_ && !is_valid_utf8(message_)) {
                    return fail(kWsCloseInvalidData);
                }
                return WsEvent{.kind = WsEvent::Kind::Message,
                               .binary = messageBinary_,
                               .data = std::exchange(message_, {})};
        }
    }
    return std::nullopt;
}

WsHeader ws_header(WsOpcode opcode, std::size_t payloadSize) {
    WsHeader header;
    header.bytes[0] = static_cast<char>(kFin | static_cast<std::uint8_t>(opcode));
    if (payloadSize < 126) {
        header.bytes[1] = static_cast<char>(payloadSize);
        header.size = 2;
    } else if (payloadSize <= 0xFFFF) {
        header.bytes[1] = 126;
        header.bytes[2] = static_cast<char>(payloadSize >> 8);
        header.bytes[3] = static_cast<char>(payloadSize & 0xFF);
        header.size = 4;
    } else {
        header.bytes[1] = 127;
        const auto size = static_cast<std::uint64_t>(payloadSize);
        for (int i = 0; i < 8; ++i) {
            header.bytes[2 + i] = static_cast<char>((size >> (8 * (7 - i))) & 0xFF);
        }
        header.size = 10;
    }
    return header;
}

std::string ws_frame(WsOpcode opcode, std::string_view payload) {
    const auto header = ws_header(opcode, payload.size());
    std::string frame(header.view());
    frame.append(payload);
    return frame;
}

std::string ws_close_payload(std::uint16_t code) {
    return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

bool is_valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Plain ASCII eight bytes at a time.
        if (i + 8 <= n) {
            std::uint64_t chunk;
            std::memcpy(&chunk, s + i, 8);
            if ((chunk & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const std::uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        std::uint8_t low = 0x80;   // bounds of the second byte, which rule out overlong forms,
        std::uint8_t high = 0xBF;  // surrogates and code points past U+10FFFF
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0) {
                low = 0xA0;
            } else if (c == 0xED) {
                high = 0x9F;
            }
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0) {
                low = 0x90;
            } else if (c == 0xF4) {
                high = 0x8F;
            }
        } else {
            return false;
        }
        if (i + extra >= n) {
            return false;
        }
        if (s[i + 1] < low || s[i + 1] > high) {
            return false;
        }
        for (std::size_t k = 2; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                return false;
            }
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace zelta::socketio
