/*
 * Checks three things. Every command kind survives encoding and decoding. encoded_by accepts only
 * text this instance encoded. Decoding rejects each malformed or foreign message listed. The round
 * trip compares by re-encoding the decoded message and matching the text, then reads the binary
 * bytes and the version back directly.
 */
#include "realtime/bus_message.h"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

namespace zelta::realtime {
namespace {

TEST(BusMessage, EveryCommandComesBackAsSent) {
    socketio::Payload payload;
    // A fractional number in the args checks that JSON values pass through the bus unchanged.
    payload.args.emplace_back(boost::json::object{{"chatId", "c1"}, {"n", 1.5}});
    // The length is given because the bytes start with a NUL and include 0xff, so the round trip
    // must carry raw bytes through base64 rather than as text.
    payload.args.push_back(payload.add_binary(std::string("\0\xff raw", 6)));
    // One emit carries a binary and two rooms, one an excluded socket, and one a version larger
    // than 32 bits; the other three command kinds appear once each.
    const BusMessage messages[] = {
        {"i1",
         RoomEmit{.rooms = {"user:u1", "user:u2"}, .event = "message:new", .payload = payload}},
        {"i2", RoomEmit{.rooms = {"chat:c1"}, .event = "user:typing", .exceptSocketId = "s1"}},
        {"i2",
         RoomEmit{.rooms = {"user:u2"},
                  .event = "presence:update",
                  .version = EmitVersion{.key = "presence:u1", .version = 1'781'234'567'890'123}}},
        {"i3", RoomLeave{.userId = "u1", .chatId = "c1"}},
        {"i4", SessionDisconnect{.userId = "u1", .sessionId = "s1"}},
        {"i5", UserDisconnect{.userId = "u2"}},
    };
    for (const auto& message : messages) {
        const auto text = encode_bus_message(message);
        const auto decoded = decode_bus_message(text);
        // Printing the text on failure shows which message would not decode.
        ASSERT_TRUE(decoded) << text;
        EXPECT_EQ(decoded->from, message.from);
        // Comparing the variant index checks that the command kind is the same.
        ASSERT_EQ(decoded->command.index(), message.command.index()) << text;
        // Encoding what was decoded gives the same text: nothing was lost or changed.
        EXPECT_EQ(encode_bus_message(*decoded), text);
    }
    // Decoded again to reach the payload fields, which the loop compared only as text.
    const auto emit =
        std::get<RoomEmit>(decode_bus_message(encode_bus_message(messages[0]))->command);
    ASSERT_EQ(emit.payload.binaries.size(), 1u);
    // The NUL and the 0xff byte must both come back, with the length still 6.
    EXPECT_EQ(emit.payload.binaries[0], std::string("\0\xff raw", 6));
    const auto versioned =
        std::get<RoomEmit>(decode_bus_message(encode_bus_message(messages[2]))->command);
    ASSERT_TRUE(versioned.version);
    EXPECT_EQ(versioned.version->key, "presence:u1");
    // The 16-digit version must come back as the exact integer, not a rounded number.
    EXPECT_EQ(versioned.version->version, 1'781'234'567'890'123);
    // The first message had no version, so none may appear after decoding.
    EXPECT_FALSE(emit.version);
}

TEST(BusMessage, AnInstanceKnowsItsOwnMessagesByTheirFirstBytes) {
    // Every other case is compared against this text; its expected prefix ends with the quote
    // before "i1".
    const auto own = encode_bus_message("i1", UserDisconnect{.userId = "u1"});
    const struct {
        const char* name;
        std::string text;
        bool ours;
    } cases[] = {
        {"its own", own, true},
        {"another instance's", encode_bus_message("i2", UserDisconnect{.userId = "u1"}), false},
        {"an instance whose id starts with its own",
         encode_bus_message("i10", UserDisconnect{.userId = "u1"}), false},
        {"its id as another field", R"({"v":2,"type":"disconnect-user","from":"i1"})", false},
        {"another version", R"({"v":1,"from":"i1","type":"disconnect-user","userId":"u"})", false},
        {"cut short", own.substr(0, 14), false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        // The case name is printed on failure to tell the cases apart.
        EXPECT_EQ(encoded_by(c.text, "i1"), c.ours) << c.name;
    }
}

// Each text breaks one of the rules that decode_bus_message, decode_command or decode_emit check,
// and each must decode to nothing rather than to a partial command.
TEST(BusMessage, AnythingElseIsIgnored) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"not json", "emit user:u1"},
        {"not an object", R"(["emit"])"},
        {"no version", R"({"from":"i","type":"disconnect-user","userId":"u"})"},
        {"older version", R"({"v":1,"from":"i","type":"disconnect-user","userId":"u"})"},
        {"newer version", R"({"v":3,"from":"i","type":"disconnect-user","userId":"u"})"},
        {"version as text", R"({"v":"2","from":"i","type":"disconnect-user","userId":"u"})"},
        {"no sender", R"({"v":2,"type":"disconnect-user","userId":"u"})"},
        {"empty sender", R"({"v":2,"from":"","type":"disconnect-user","userId":"u"})"},
        {"unknown type", R"({"v":2,"from":"i","type":"reboot","userId":"u"})"},
        {"emit without rooms", R"({"v":2,"from":"i","type":"emit","event":"e","args":[]})"},
        {"emit to one room by the old field", R"({"v":2,"from":"i","type":"emit","room":"r",
            "event":"e","args":[]})"},
        {"emit to no room", R"({"v":2,"from":"i","type":"emit","rooms":[],"event":"e","args":[]})"},
        {"emit rooms not a list", R"({"v":2,"from":"i","type":"emit","rooms":"r","event":"e",
            "args":[]})"},
        {"emit to an empty room name", R"({"v":2,"from":"i","type":"emit","rooms":["r",""],
            "event":"e","args":[]})"},
        {"emit to a room that is not text", R"({"v":2,"from":"i","type":"emit","rooms":["r",1],
            "event":"e","args":[]})"},
        {"emit without event", R"({"v":2,"from":"i","type":"emit","rooms":["r"],"args":[]})"},
        {"emit args not a list", R"({"v":2,"from":"i","type":"emit","rooms":["r"],"event":"e",
            "args":{}})"},
        {"binary not base64", R"({"v":2,"from":"i","type":"emit","rooms":["r"],"event":"e",
            "args":[],"binaries":["@@@"]})"},
        {"binaries not a list", R"({"v":2,"from":"i","type":"emit","rooms":["r"],"event":"e",
            "args":[],"binaries":"AA=="})"},
        {"except not text", R"({"v":2,"from":"i","type":"emit","rooms":["r"],"event":"e",
            "args":[],"except":7})"},
        {"version not an object", R"({"v":2,"from":"i","type":"emit","rooms":["r"],"event":"e",
            "args":[],"version":5})"},
        {"version without key", R"({"v":2,"from":"i","type":"emit","rooms":["r"],"event":"e",
            "args":[],"version":{"n":5}})"},
        {"version with an empty key", R"({"v":2,"from":"i","type":"emit","rooms":["r"],
            "event":"e","args":[],"version":{"key":"","n":5}})"},
        {"version without number", R"({"v":2,"from":"i","type":"emit","rooms":["r"],
            "event":"e","args":[],"version":{"key":"k"}})"},
        {"version number as text", R"({"v":2,"from":"i","type":"emit","rooms":["r"],
            "event":"e","args":[],"version":{"key":"k","n":"5"}})"},
        {"version number not whole", R"({"v":2,"from":"i","type":"emit","rooms":["r"],
            "event":"e","args":[],"version":{"key":"k","n":5.5}})"},
        {"version number zero", R"({"v":2,"from":"i","type":"emit","rooms":["r"],"event":"e",
            "args":[],"version":{"key":"k","n":0}})"},
        {"version number beyond 64 bits", R"({"v":2,"from":"i","type":"emit","rooms":["r"],
            "event":"e","args":[],"version":{"key":"k","n":18446744073709551615}})"},
        {"leave without chat", R"({"v":2,"from":"i","type":"leave","userId":"u"})"},
        {"session disconnect without session",
         R"({"v":2,"from":"i","type":"disconnect-session","userId":"u"})"},
        {"user disconnect without user", R"({"v":2,"from":"i","type":"disconnect-user"})"},
        {"user id not text", R"({"v":2,"from":"i","type":"disconnect-user","userId":5})"},
    };
    for (const auto& c : cases) {
        // The case name is printed to show which text was wrongly accepted.
        EXPECT_FALSE(decode_bus_message(c.text)) << c.name;
    }
}

}  // namespace
}  // namespace zelta::realtime
