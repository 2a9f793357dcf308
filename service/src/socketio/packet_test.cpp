/*
 * Tests Socket.IO packet coding from three sides. A table of header texts goes through
 * parse_packet_text. A table of packets goes through encode_packet and back through a
 * PacketDecoder. Sequences of text and binary messages must be reassembled or refused by the
 * decoder. Rows are built with make, which parses JSON text into the data field, and every table
 * names its tests after the row.
 */
#include "socketio/packet.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace zelta::socketio {
namespace {

using boost::json::parse;

struct DecodeCase {
    const char* name;
    std::string text;
    std::optional<Packet> expected;  // nullopt: refused as malformed
    // The count parse_packet_text must report; it is checked only for accepted rows.
    std::size_t attachments = 0;
};

// Test names and failure messages show the row's name, not its bytes.
void PrintTo(const DecodeCase& row, std::ostream* out) { *out << row.name; }

class ParsePacket : public testing::TestWithParam<DecodeCase> {};

TEST_P(ParsePacket, ReadsEveryFieldOrRefuses) {
    const auto& param = GetParam();
    // Starting from 99 shows that the function overwrites the count, even with zero for packets
    // that announce nothing.
    std::size_t attachments = 99;
    const auto outcome = parse_packet_text(param.text, attachments);
    if (!param.expected) {
        // Refused rows only have to yield a Failure; the reason text is not compared.
        EXPECT_TRUE(std::holds_alternative<PacketDecoder::Failure>(outcome)) << param.text;
        return;
    }
    // On an unexpected result, the message includes the header text and the parser's reason.
    ASSERT_TRUE(std::holds_alternative<Packet>(outcome))
        << param.text << ": " << std::get<PacketDecoder::Failure>(outcome).reason;
    EXPECT_EQ(std::get<Packet>(outcome), *param.expected);
    EXPECT_EQ(attachments, param.attachments);
}

Packet make(PacketType type, std::string nsp, std::optional<std::uint64_t> id,
            std::optional<std::string> json) {
    // The four-argument Packet form leaves attachments empty; data stays nullopt unless JSON is
    // given, which differs from JSON null.
    Packet packet{type, std::move(nsp), id, std::nullopt, {}};
    if (json) {
        packet.data = parse(*json);
    }
    return packet;
}

// Accepted rows cover every type, namespaces with and without the comma, ack ids, and binary
// headers with their counts. Each refused row breaks one rule: the type, the data shape for its
// type, a reserved event name, the JSON, the syntax or limit of the attachment count, or an ack id
// past 2^53.
INSTANTIATE_TEST_SUITE_P(
    SocketIo, ParsePacket,
    testing::Values(
        // Well-formed packets of every type.
        DecodeCase{"connect_main", "0", make(PacketType::Connect, "/", {}, {})},
        DecodeCase{"connect_with_auth", "0{\"token\":\"abc\"}",
                   make(PacketType::Connect, "/", {}, "{\"token\":\"abc\"}")},
        DecodeCase{"connect_namespace", "0/custom,", make(PacketType::Connect, "/custom", {}, {})},
        DecodeCase{"connect_namespace_without_comma", "0/custom",
                   make(PacketType::Connect, "/custom", {}, {})},
        DecodeCase{"connect_namespace_with_auth", "0/admin,{\"a\":1}",
                   make(PacketType::Connect, "/admin", {}, "{\"a\":1}")},
        DecodeCase{"disconnect", "1", make(PacketType::Disconnect, "/", {}, {})},
        DecodeCase{"disconnect_namespace", "1/custom,",
                   make(PacketType::Disconnect, "/custom", {}, {})},
        DecodeCase{"event", "2[\"hello\",1]", make(PacketType::Event, "/", {}, "[\"hello\",1]")},
        DecodeCase{"event_numeric_name", "2[42]", make(PacketType::Event, "/", {}, "[42]")},
        DecodeCase{"event_with_ack_id", "212[\"hi\"]",
                   make(PacketType::Event, "/", 12, "[\"hi\"]")},
        DecodeCase{"event_namespace_and_ack", "2/custom,7[\"hi\",{\"a\":[]}]",
                   make(PacketType::Event, "/custom", 7, "[\"hi\",{\"a\":[]}]")},
        DecodeCase{"ack", "35[\"ok\"]", make(PacketType::Ack, "/", 5, "[\"ok\"]")},
        DecodeCase{"ack_empty_args", "3/custom,0[]", make(PacketType::Ack, "/custom", 0, "[]")},
        DecodeCase{
            "binary_event", "51-[\"up\",{\"_placeholder\":true,\"num\":0}]",
            make(PacketType::BinaryEvent, "/", {}, "[\"up\",{\"_placeholder\":true,\"num\":0}]"),
            1},
        DecodeCase{"binary_ack_namespace",
                   "62-/custom,9[{\"_placeholder\":true,\"num\":1},"
                   "{\"_placeholder\":true,\"num\":0}]",
                   make(PacketType::BinaryAck, "/custom", 9,
                        "[{\"_placeholder\":true,\"num\":1},{\"_placeholder\":true,\"num\":0}]"),
                   2},
        DecodeCase{"connect_error", "4{\"message\":\"no\"}",
                   make(PacketType::ConnectError, "/", {}, "{\"message\":\"no\"}")},
        // Malformed: the connection carrying them gets closed.
        DecodeCase{"empty", "", std::nullopt}, DecodeCase{"unknown_type", "7[\"x\"]", std::nullopt},
        DecodeCase{"letter_type", "x", std::nullopt},
        DecodeCase{"event_without_data", "2", std::nullopt},
        DecodeCase{"event_not_array", "2{\"a\":1}", std::nullopt},
        DecodeCase{"event_empty_array", "2[]", std::nullopt},
        DecodeCase{"event_object_name", "2[{}]", std::nullopt},
        DecodeCase{"event_reserved_name", "2[\"disconnect\"]", std::nullopt},
        DecodeCase{"event_broken_json", "2[\"hello\"", std::nullopt},
        DecodeCase{"event_trailing_garbage", "2[\"a\"]xyz", std::nullopt},
        DecodeCase{"connect_with_array", "0[1]", std::nullopt},
        DecodeCase{"disconnect_with_data", "1{}", std::nullopt},
        DecodeCase{"ack_not_array", "31\"x\"", std::nullopt},
        DecodeCase{"ack_without_data", "31", std::nullopt},
        DecodeCase{"connect_error_without_data", "4", std::nullopt},
        DecodeCase{"binary_without_dash", "51[\"a\"]", std::nullopt},
        DecodeCase{"binary_non_numeric_count", "5a-[\"a\"]", std::nullopt},
        DecodeCase{"binary_empty_count", "5-[\"a\"]", std::nullopt},
        DecodeCase{"binary_too_many_attachments", "59999-[\"a\"]", std::nullopt},
        DecodeCase{"ack_id_overflow", "299999999999999999999[\"a\"]", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct EncodeCase {
    const char* name;
    Packet packet;
    std::string text;
    // The number of binary messages encode_packet must produce alongside the header.
    std::size_t binaries = 0;
};

// Test names and failure messages show the row's name, not its bytes.
void PrintTo(const EncodeCase& row, std::ostream* out) { *out << row.name; }

class EncodePacket : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodePacket, WritesTheWireFormatAndDecodesBack) {
    const auto& param = GetParam();
    // Each row is checked twice: first the exact wire text, then that the decoder rebuilds the
    // same packet from it.
    const auto encoded = encode_packet(param.packet);
    EXPECT_EQ(encoded.text, param.text);
    ASSERT_EQ(encoded.binaries.size(), param.binaries);

    // A 1 MiB limit is far above any attachment in the table, so size never decides these rows.
    PacketDecoder decoder(1 << 20);
    auto outcome = decoder.add_text(encoded.text);
    for (const auto& binary : encoded.binaries) {
        // Each binary message must be preceded by NeedMore, which proves the decoder waits exactly
        // as long as the encoder's count says.
        ASSERT_TRUE(std::holds_alternative<PacketDecoder::NeedMore>(outcome));
        outcome = decoder.add_binary(binary);
    }
    ASSERT_TRUE(std::holds_alternative<Packet>(outcome));
    // The rebuilt packet must match the input in namespace, id, data and attachments.
    auto expected = param.packet;
    if (!expected.attachments.empty()) {  // binary types are chosen by the encoder
        // The table's packets with attachments are only Event or Ack rows, so any other type here
        // is treated as an Ack.
        expected.type =
            expected.type == PacketType::Event ? PacketType::BinaryEvent : PacketType::BinaryAck;
    }
    EXPECT_EQ(std::get<Packet>(outcome), expected);
}

// The "event" row shows a JSON escape coming out as raw UTF-8 bytes. The namespace rows show "/"
// left out and a trailing comma kept when nothing follows. The binary rows show the count prefix
// and the number of separate binaries.
INSTANTIATE_TEST_SUITE_P(
    SocketIo, EncodePacket,
    testing::Values(
        EncodeCase{"connect_reply", make(PacketType::Connect, "/", {}, "{\"sid\":\"abc\"}"),
                   "0{\"sid\":\"abc\"}"},
        EncodeCase{"connect_reply_namespace",
                   make(PacketType::Connect, "/custom", {}, "{\"sid\":\"abc\"}"),
                   "0/custom,{\"sid\":\"abc\"}"},
        EncodeCase{"disconnect_namespace", make(PacketType::Disconnect, "/custom", {}, {}),
                   "1/custom,"},
        EncodeCase{"event", make(PacketType::Event, "/", {}, "[\"hi\",\"\\u00e9\",null]"),
                   "2[\"hi\",\"\xc3\xa9\",null]"},
        EncodeCase{"event_with_ack", make(PacketType::Event, "/chat", 3, "[\"q\"]"),
                   "2/chat,3[\"q\"]"},
        EncodeCase{"ack", make(PacketType::Ack, "/", 17, "[1,2]"), "317[1,2]"},
        EncodeCase{"connect_error",
                   make(PacketType::ConnectError, "/x", {}, "{\"message\":\"Invalid namespace\"}"),
                   "4/x,{\"message\":\"Invalid namespace\"}"},
        EncodeCase{"binary_event",
                   Packet{PacketType::Event,
                          "/",
                          std::nullopt,
                          parse("[\"file\",{\"_placeholder\":true,\"num\":0},"
                                "{\"_placeholder\":true,\"num\":1}]"),
                          {std::string("\x00\x01", 2), "xyz"}},
                   "52-[\"file\",{\"_placeholder\":true,\"num\":0},{\"_placeholder\":true,"
                   "\"num\":1}]",
                   2},
        EncodeCase{"binary_ack",
                   Packet{PacketType::Ack,
                          "/custom",
                          4,
                          parse("[{\"data\":{\"_placeholder\":true,\"num\":0}}]"),
                          {"\xff"}},
                   "61-/custom,4[{\"data\":{\"_placeholder\":true,\"num\":0}}]", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PacketDecoder, ReassemblesBinaryPacketsInOrder) {
    // A limit of 1 << 20 bytes leaves room for any attachment fed here.
    PacketDecoder decoder(1 << 20);
    // The placeholders appear as num 1 then num 0. Attachments keep their arrival order, and the
    // placeholders index into that order.
    EXPECT_TRUE(std::holds_alternative<PacketDecoder::NeedMore>(decoder.add_text(
        "52-/"
        "custom,3[\"up\",{\"_placeholder\":true,\"num\":1},{\"_placeholder\":true,\"num\":0}]")));
    EXPECT_TRUE(std::holds_alternative<PacketDecoder::NeedMore>(decoder.add_binary("first")));
    // The second attachment completes the announced count of 2, so a packet comes out instead of
    // NeedMore.
    const auto outcome = decoder.add_binary("second");
    ASSERT_TRUE(std::holds_alternative<Packet>(outcome));
    const auto& packet = std::get<Packet>(outcome);
    EXPECT_EQ(packet.type, PacketType::BinaryEvent);
    EXPECT_EQ(packet.nsp, "/custom");
    EXPECT_EQ(packet.id, 3u);
    EXPECT_EQ(packet.attachments, (std::vector<std::string>{"first", "second"}));
    // The decoder is ready for the next packet.
    EXPECT_TRUE(std::holds_alternative<Packet>(decoder.add_text("2[\"next\"]")));
}

struct SequenceCase {
    const char* name;
    std::string header;
    // Binary messages fed one by one after the header; an empty header skips add_text entirely.
    std::vector<std::string> binaries;  // fed after the header; the last outcome is checked
    // A text message fed last, used to hit the rule against plain text during reassembly.
    std::optional<std::string> trailingText;
};

// Test names and failure messages show the row's name, not its bytes.
void PrintTo(const SequenceCase& row, std::ostream* out) { *out << row.name; }

class PacketDecoderFailure : public testing::TestWithParam<SequenceCase> {};

TEST_P(PacketDecoderFailure, RefusesBrokenSequences) {
    const auto& param = GetParam();
    // A 16-byte limit lets the size row fail with two 10-byte attachments while single short
    // attachments stay under it.
    PacketDecoder decoder(16);
    // Starts as NeedMore so a row with no header can begin straight with a binary message.
    PacketDecoder::Outcome outcome = PacketDecoder::NeedMore{};
    if (!param.header.empty()) {
        outcome = decoder.add_text(param.header);
    }
    for (const auto& binary : param.binaries) {
        outcome = decoder.add_binary(binary);
    }
    if (param.trailingText) {
        outcome = decoder.add_text(*param.trailingText);
    }
    // Only the final outcome is checked, so each row must make its last message fail.
    EXPECT_TRUE(std::holds_alternative<PacketDecoder::Failure>(outcome));
}

// Rows: a binary message with no header, text arriving while attachments are awaited, placeholder
// index 1 with one attachment, a negative index, a placeholder without num, a placeholder in a
// header announcing zero attachments (refused by add_text itself), and attachments over the size
// limit.
INSTANTIATE_TEST_SUITE_P(
    SocketIo, PacketDecoderFailure,
    testing::Values(SequenceCase{"binary_without_header", "", {"abc"}, std::nullopt},
                    SequenceCase{"text_while_waiting_for_attachments",
                                 "51-[\"a\",{\"_placeholder\":true,\"num\":0}]",
                                 {},
                                 "2[\"b\"]"},
                    SequenceCase{"placeholder_index_out_of_range",
                                 "51-[\"a\",{\"_placeholder\":true,\"num\":1}]",
                                 {"x"},
                                 std::nullopt},
                    SequenceCase{"placeholder_negative_index",
                                 "51-[\"a\",{\"_placeholder\":true,\"num\":-1}]",
                                 {"x"},
                                 std::nullopt},
                    SequenceCase{"placeholder_without_index",
                                 "51-[\"a\",{\"_placeholder\":true}]",
                                 {"x"},
                                 std::nullopt},
                    SequenceCase{"placeholder_without_attachments",
                                 "50-[\"a\",{\"_placeholder\":true,\"num\":0}]",
                                 {},
                                 std::nullopt},
                    SequenceCase{"attachments_over_the_size_limit",
                                 "52-[\"a\",{\"_placeholder\":true,\"num\":0}]",
                                 {"0123456789", "0123456789"},
                                 std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelta::socketio
