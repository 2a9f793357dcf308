/*
 * Tests the Engine.IO framing functions. A table of polling bodies checks that decode_payload
 * splits records correctly and refuses the whole body when any record is bad. Direct tests check
 * the exact output of encode_payload, a round trip through the decoder, and decode_text_packet on
 * single packets.
 */
#include "socketio/engine_packet.h"

#include <gtest/gtest.h>

namespace zelta::socketio {
namespace {

using Type = EnginePacketType;

struct PayloadCase {
    const char* name;
    std::string body;
    std::optional<std::vector<EnginePacket>> expected;  // nullopt: refused
};

// Test names and failure messages show the row's name, not its bytes.
void PrintTo(const PayloadCase& row, std::ostream* out) { *out << row.name; }

class DecodePayload : public testing::TestWithParam<PayloadCase> {};

TEST_P(DecodePayload, SplitsRecordsAndRefusesMalformedOnes) {
    // Comparing the optionals lets one assertion cover both accepted rows and refused rows.
    EXPECT_EQ(decode_payload(GetParam().body), GetParam().expected);
}

// Refused rows each break the body in one way: an empty body, an empty record between two
// separators, a trailing separator, a type outside '0'..'6', a letter in the type position, base64
// the decoder rejects, and a bad record after a good one, which still discards the good one.
INSTANTIATE_TEST_SUITE_P(
    EngineIo, DecodePayload,
    testing::Values(
        PayloadCase{"single_message", "4hello", {{{Type::Message, "hello", false}}}},
        PayloadCase{"empty_message", "4", {{{Type::Message, "", false}}}},
        PayloadCase{
            "several_records",
            "4a\x1e"
            "3\x1e"
            "4b",
            {{{Type::Message, "a", false}, {Type::Pong, "", false}, {Type::Message, "b", false}}}},
        PayloadCase{"close_packet", "1", {{{Type::Close, "", false}}}},
        PayloadCase{
            "base64_binary",
            "bAQID\x1e"
            "4x",
            {{{Type::Message, std::string("\x01\x02\x03", 3), true}, {Type::Message, "x", false}}}},
        PayloadCase{
            "json_message", "4{\"a\":\"b c\"}", {{{Type::Message, "{\"a\":\"b c\"}", false}}}},
        PayloadCase{"empty_body", "", std::nullopt},
        PayloadCase{"empty_record_between",
                    "4a\x1e\x1e"
                    "4b",
                    std::nullopt},
        PayloadCase{"trailing_separator", "4a\x1e", std::nullopt},
        PayloadCase{"unknown_type", "7x", std::nullopt},
        PayloadCase{"letter_type", "hello", std::nullopt},
        PayloadCase{"bad_base64", "b@@@", std::nullopt},
        PayloadCase{"unpadded_base64", "bAQI", std::nullopt},
        PayloadCase{"garbage_after_good", "4ok\x1e\xff\xfe", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncodePayload, JoinsTextAndBase64Frames) {
    // The frames mix a text packet with a JSON payload, a binary frame, and a text packet with no
    // payload, so each encoding path appears once.
    const std::vector<OutFrame> frames = {
        OutFrame::text(Type::Open, "{\"sid\":\"x\"}"),
        OutFrame::bytes(std::string("\x00\xff", 2)),
        OutFrame::text(Type::Ping),
    };
    // The expected body shows the binary frame as 'b' plus base64, with separators only between
    // records and none at the end.
    EXPECT_EQ(encode_payload(frames),
              "0{\"sid\":\"x\"}\x1e"
              "bAP8=\x1e"
              "2");
    // An empty frame list produces an empty body.
    EXPECT_EQ(encode_payload({}), "");
}

TEST(EncodePayload, RoundTripsThroughTheDecoder) {
    const std::string binary("\x00\x1e\x34", 3);  // holds the separator byte itself
    // Binary frames are base64-encoded, so a separator byte inside them cannot split the record,
    // while the text frame's \x1f is not the separator and passes through as plain data.
    const auto decoded = decode_payload(
        encode_payload({OutFrame::text(Type::Message, "a\x1f"), OutFrame::bytes(binary)}));
    ASSERT_TRUE(decoded);
    // ASSERT stops the test here so that a wrong count never leads to indexing past the end.
    ASSERT_EQ(decoded->size(), 2u);
    EXPECT_EQ((*decoded)[0], (EnginePacket{Type::Message, "a\x1f", false}));
    EXPECT_EQ((*decoded)[1], (EnginePacket{Type::Message, binary, true}));
}

TEST(DecodeTextPacket, ReadsTypeAndData) {
    EXPECT_EQ(decode_text_packet("2probe"), (EnginePacket{Type::Ping, "probe", false}));
    EXPECT_EQ(decode_text_packet("6"), (EnginePacket{Type::Noop, "", false}));
    EXPECT_EQ(decode_text_packet(""), std::nullopt);
    EXPECT_EQ(decode_text_packet("9"), std::nullopt);
    // '/' sits just below '0' in ASCII, and '9' lies above '6', so both fall outside the accepted
    // type range.
    EXPECT_EQ(decode_text_packet("/"), std::nullopt);
}

}  // namespace
}  // namespace zelta::socketio
