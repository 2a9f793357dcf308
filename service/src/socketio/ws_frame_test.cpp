#include "socketio/ws_frame.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zelta::socketio {
namespace {

using Kind = WsEvent::Kind;
constexpr std::size_t kMax = 70'000;

// A frame as a client sends it: masked with a fixed key. `lengthBytes` forces
// a longer length form than needed (0: the shortest).
std::string client_frame(std::uint8_t firstByte, std::string_view payload, int lengthBytes = 0) {
    std::string frame(1, static_cast<char>(firstByte));
    const auto size = payload.size();
    if (lengthBytes == 0 && size < 126) {
        frame += static_cast<char>(0x80 | size);
    } else if (lengthBytes == 2 || (lengthBytes == 0 && size <= 0xFFFF)) {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>(size >> 8);
        frame += static_cast<char>(size & 0xFF);
    } else {
        frame += static_cast<char>(0x80 | 127);
        for (int i = 7; i >= 0; --i) {
            frame += static_cast<char>((static_cast<std::uint64_t>(size) >> (8 * i)) & 0xFF);
        }
    }
    const char key[4] = {'\x12', '\x34', '\x56', '\x78'};
    frame.append(key, 4);
    for (std::size_t i = 0; i < size; ++i) {
        frame += static_cast<char>(payload[i] ^ key[i % 4]);
    }
    return frame;
}

std::string text(std::string_view payload) { return client_frame(0x81, payload); }
std::string close_frame(std::uint16_t code, std::string_view reason = {}) {
    return client_frame(0x88, ws_close_payload(code) + std::string(reason));
}

// Everything `bytes` yields, fed in pieces of `piece` bytes (0: at once).
std::vector<WsEvent> read_all(const std::string& bytes, std::size_t piece = 0) {
    WsReader reader(kMax);
    std::vector<WsEvent> events;
    std::size_t offset = 0;
    do {
        const auto size = piece == 0 ? bytes.size() : std::min(piece, bytes.size() - offset);
        auto room = reader.prepare(size);
        std::memcpy(room.data(), bytes.data() + offset, size);
        reader.commit(size);
        offset += size;
        while (auto event = reader.next()) {
            events.push_back(std::move(*event));
        }
    } while (offset < bytes.size());
    return events;
}

WsEvent message(std::string data, bool binary = false) {
    return {.kind = Kind::Message, .binary = binary, .data = std::move(data)};
}
WsEvent failure(std::uint16_t code) { return {.kind = Kind::Fail, .data = {}, .code = code}; }

struct ReadCase {
    const char* name;
    std::string bytes;
    std::vector<WsEvent> expected;
};

void PrintTo(const ReadCase& row, std::ostream* out) { *out << row.name; }

class ReadFrames : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadFrames, YieldsTheSameEventsWhateverTheReadsBring) {
    const auto& row = GetParam();
    EXPECT_EQ(read_all(row.bytes), row.expected) << "all at once";
    EXPECT_EQ(read_all(row.bytes, 1), row.expected) << "a byte at a time";
    EXPECT_EQ(read_all(row.bytes, 7), row.expected) << "seven bytes at a time";
}

const std::string kLong(300, 'a');
const std::string kHuge(66'000, 'b');

INSTANTIATE_TEST_SUITE_P(
    WebSocket, ReadFrames,
    testing::Values(
        ReadCase{"text", text("42[\"hi\"]"), {message("42[\"hi\"]")}},
        ReadCase{"binary",
                 client_frame(0x82, std::string("\x00\xff", 2)),
                 {message(std::string("\x00\xff", 2), true)}},
        ReadCase{"empty_text", text(""), {message("")}},
        ReadCase{"sixteen_bit_length", text(kLong), {message(kLong)}},
        ReadCase{"sixty_four_bit_length", text(kHuge), {message(kHuge)}},
        ReadCase{"several_frames_in_one_read",
                 text("a") + text("b") + text("c"),
                 {message("a"), message("b"), message("c")}},
        ReadCase{"fragments_with_a_ping_between",
                 client_frame(0x01, "he") + client_frame(0x89, "p") + client_frame(0x00, "ll") +
                     client_frame(0x80, "o"),
                 {{.kind = Kind::Ping, .data = "p"}, message("hello")}},
        ReadCase{"utf8_split_across_fragments",
                 client_frame(0x01, "\xd0") + client_frame(0x80, "\xaf"),
                 {message("\xd0\xaf")}},
        ReadCase{"pong", client_frame(0x8A, "x"), {{.kind = Kind::Pong, .data = "x"}}},
        ReadCase{"close_with_code_and_reason",
                 close_frame(1001, "bye"),
                 {{.kind = Kind::Close, .data = "bye", .code = 1001}}},
        ReadCase{"close_without_code",
                 client_frame(0x88, ""),
                 {{.kind = Kind::Close, .data = {}, .code = kWsCloseNoStatus}}},
        // Malformed: the reader fails once and yields nothing after.
        ReadCase{"unmasked",
                 std::string("\x81\x01x", 3) + text("after"),
                 {failure(kWsCloseProtocolError)}},
        ReadCase{"reserved_bit", client_frame(0xC1, "x"), {failure(kWsCloseProtocolError)}},
        ReadCase{"unknown_opcode", client_frame(0x83, "x"), {failure(kWsCloseProtocolError)}},
        ReadCase{"fragmented_ping", client_frame(0x09, "x"), {failure(kWsCloseProtocolError)}},
        ReadCase{"long_ping",
                 client_frame(0x89, kLong.substr(0, 126)),
                 {failure(kWsCloseProtocolError)}},
        ReadCase{"continuation_without_start",
                 client_frame(0x80, "x"),
                 {failure(kWsCloseProtocolError)}},
        ReadCase{"new_message_inside_fragments",
                 client_frame(0x01, "a") + text("b"),
                 {failure(kWsCloseProtocolError)}},
        ReadCase{"length_not_in_shortest_form",
                 client_frame(0x81, "abc", 2),
                 {failure(kWsCloseProtocolError)}},
        ReadCase{"sixty_four_bit_length_for_a_short_frame",
                 client_frame(0x81, kLong, 8),
                 {failure(kWsCloseProtocolError)}},
        ReadCase{
            "too_big_in_one_frame", text(std::string(kMax + 1, 'x')), {failure(kWsCloseTooBig)}},
        ReadCase{
            "too_big_in_fragments",
            client_frame(0x01, kHuge) + client_frame(0x80, std::string(kMax - 66'000 + 1, 'x')),
            {failure(kWsCloseTooBig)}},
        ReadCase{"invalid_utf8_text", text("\xc3\x28"), {failure(kWsCloseInvalidData)}},
        ReadCase{"invalid_utf8_in_fragments",
                 client_frame(0x01, "\xd0") + client_frame(0x80, "a"),
                 {failure(kWsCloseInvalidData)}},
        ReadCase{
            "close_with_one_byte", client_frame(0x88, "\x03"), {failure(kWsCloseProtocolError)}},
        ReadCase{"close_with_reserved_code", close_frame(1005), {failure(kWsCloseProtocolError)}},
        ReadCase{"close_with_code_below_range", close_frame(999), {failure(kWsCloseProtocolError)}},
        ReadCase{"close_with_invalid_utf8_reason",
                 close_frame(1000, "\xff"),
                 {failure(kWsCloseInvalidData)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WsReader, RefusesAnOversizedFrameFromItsHeaderAlone) {
    WsReader reader(1'000);
    const auto frame = text(std::string(5'000, 'x'));
    auto room = reader.prepare(10);
    std::memcpy(room.data(), frame.data(), 10);
    reader.commit(10);
    EXPECT_EQ(reader.next(), failure(kWsCloseTooBig));
    EXPECT_EQ(reader.next(), std::nullopt);
}

TEST(WsReader, OffersRoomForTheRestOfALargeFrame) {
    WsReader reader(kMax);
    const auto frame = text(kHuge);
    auto room = reader.prepare(100);
    std::memcpy(room.data(), frame.data(), 100);
    reader.commit(100);
    EXPECT_EQ(reader.next(), std::nullopt);
    room = reader.prepare(16);
    ASSERT_GE(room.size(), frame.size() - 100);
    std::memcpy(room.data(), frame.data() + 100, frame.size() - 100);
    reader.commit(frame.size() - 100);
    EXPECT_EQ(reader.next(), message(kHuge));
}

TEST(WsHeader, UsesTheShortestLengthForm) {
    struct Row {
        std::size_t size;
        std::string expected;
    };
    for (const auto& [size, expected] : std::vector<Row>{
             {0, std::string("\x81\x00", 2)},
             {125, "\x81\x7d"},
             {126, std::string("\x81\x7e\x00\x7e", 4)},
             {65'535, "\x81\x7e\xff\xff"},
             {65'536, std::string("\x81\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
         }) {
        EXPECT_EQ(ws_header(WsOpcode::Text, size).view(), expected) << size;
    }
    EXPECT_EQ(ws_frame(WsOpcode::Close, ws_close_payload(1000)), "\x88\x02\x03\xe8");
}

TEST(Utf8, AcceptsWellFormedTextOnly) {
    struct Row {
        const char* name;
        std::string text;
        bool valid;
    };
    for (const auto& row : std::vector<Row>{
             {"ascii", "plain text, long enough for the fast path", true},
             {"two_bytes", "\xd0\x9f\xd1\x80\xd0\xb8", true},
             {"three_bytes", "\xe2\x82\xac", true},
             {"four_bytes", "\xf0\x9f\x98\x80", true},
             {"last_code_point", "\xf4\x8f\xbf\xbf", true},
             {"overlong_two", "\xc0\x80", false},
             {"overlong_three", "\xe0\x80\x80", false},
             {"overlong_four", "\xf0\x80\x80\x80", false},
             {"surrogate", "\xed\xa0\x80", false},
             {"past_last_code_point", "\xf4\x90\x80\x80", false},
             {"truncated_at_end", "abc\xe2\x82", false},
             {"stray_continuation", "a\x80", false},
             {"bad_continuation", "\xe2\x28\xa1", false},
             {"invalid_lead", "\xf5\x80\x80\x80", false},
             {"non_ascii_after_fast_path", "12345678\xff", false},
         }) {
        EXPECT_EQ(is_valid_utf8(row.text), row.valid) << row.name;
    }
}

}  // namespace
}  // namespace zelta::socketio
