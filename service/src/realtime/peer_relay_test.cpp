#include "realtime/peer_relay.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace zelta::realtime {
namespace {

socketio::Payload args_of(std::string_view json) {
    socketio::Payload payload;
    payload.args = boost::json::parse(json).as_array();
    return payload;
}

TEST(PeerRelayTest, AddressesAndStampsPeerEvents) {
    const struct {
        const char* name;
        std::string_view event;
        std::string_view args;       // the sender's arguments, as JSON
        std::string_view to;         // empty: dropped
        std::string_view delivered;  // what the recipient gets, as JSON
    } cases[] = {
        {"offer to bob", "call:rtc-offer",
         R"([{"callId":"c","toUserId":"bob","sdp":{"type":"offer"}}])", "bob",
         R"([{"callId":"c","toUserId":"bob","sdp":{"type":"offer"},"fromUserId":"alice"}])"},
        {"forged sender is overwritten", "file:accept",
         R"([{"transferId":"t","toUserId":"bob","fromUserId":"mallory"}])", "bob",
         R"([{"transferId":"t","toUserId":"bob","fromUserId":"alice"}])"},
        {"public-file request names the requester", "public-file:request",
         R"([{"fileId":"f","ticketId":"k","toUserId":"bob","requesterUserId":"mallory"}])", "bob",
         R"([{"fileId":"f","ticketId":"k","toUserId":"bob","requesterUserId":"alice","fromUserId":"alice"}])"},
        {"extra arguments are not passed on", "chat-history:complete",
         R"([{"chatId":"c","requestId":"r","toUserId":"bob"},"extra",42])", "bob",
         R"([{"chatId":"c","requestId":"r","toUserId":"bob","fromUserId":"alice"}])"},
        {"no recipient", "file:offer", R"([{"transferId":"t"}])", "", ""},
        {"empty recipient", "file:offer", R"([{"transferId":"t","toUserId":""}])", "", ""},
        {"recipient not a text", "file:offer", R"([{"transferId":"t","toUserId":7}])", "", ""},
        {"not an object", "file:offer", R"(["bob"])", "", ""},
        {"no arguments", "file:offer", R"([])", "", ""},
        {"not a peer event", "message:new", R"([{"toUserId":"bob"}])", "", ""},
        {"server-only call event", "call:session-started", R"([{"toUserId":"bob"}])", "", ""},
    };
    for (const auto& c : cases) {
        const auto delivery = address_peer_event(c.event, args_of(c.args), "alice");
        if (c.to.empty()) {
            EXPECT_FALSE(delivery.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(delivery.has_value()) << c.name;
        EXPECT_EQ(delivery->toUserId, c.to) << c.name;
        EXPECT_EQ(delivery->payload.args, boost::json::parse(c.delivered).as_array()) << c.name;
    }
}

TEST(PeerRelayTest, EveryListedEventIsRelayed) {
    EXPECT_EQ(peer_events().size(), 23u);
    for (const auto event : peer_events()) {
        EXPECT_TRUE(is_peer_event(event)) << event;
        EXPECT_TRUE(address_peer_event(event, args_of(R"([{"toUserId":"bob"}])"), "alice"))
            << event;
    }
}

TEST(PeerRelayTest, EachFamilyIsBoundToWhoMayReachWhom) {
    const struct {
        const char* name;
        std::string_view event;
        std::string_view args;
        RelayRule rule;
        std::string_view chatId;
        std::string_view callId = "";
    } cases[] = {
        {"history request names its chat", "chat-history:request",
         R"([{"chatId":"c1","requestId":"r","toUserId":"bob"}])", RelayRule::ChatMembers, "c1"},
        {"history batch names its chat", "chat-history:batch",
         R"([{"chatId":"c2","toUserId":"bob"}])", RelayRule::ChatMembers, "c2"},
        {"history cancel without a chat", "chat-history:cancel", R"([{"toUserId":"bob"}])",
         RelayRule::ChatMembers, ""},
        {"chat id not a text", "chat-history:complete", R"([{"chatId":7,"toUserId":"bob"}])",
         RelayRule::ChatMembers, ""},
        {"no arguments", "chat-history:request", "[]", RelayRule::ChatMembers, ""},
        {"call offer is bound to its call", "call:rtc-offer",
         R"([{"callId":"k","toUserId":"bob"}])", RelayRule::CallMembers, "", "k"},
        {"a chat the sender names beside the call is not trusted", "call:rtc-offer",
         R"([{"callId":"k","chatId":"c1","toUserId":"bob"}])", RelayRule::CallMembers, "", "k"},
        {"call candidate without a call", "call:ice-candidate", R"([{"toUserId":"bob"}])",
         RelayRule::CallMembers, "", ""},
        {"call answer with a call id that is no text", "call:rtc-answer",
         R"([{"callId":["k"],"toUserId":"bob"}])", RelayRule::CallMembers, "", ""},
        {"file offer stays between direct partners", "file:offer",
         R"([{"chatId":"c1","toUserId":"b"}])", RelayRule::DirectChatPartners, ""},
        {"file candidate stays between direct partners", "file:ice-candidate",
         R"([{"transferId":"t","toUserId":"b"}])", RelayRule::DirectChatPartners, ""},
        {"public file request reaches anyone", "public-file:request",
         R"([{"fileId":"f","ticketId":"k","chatId":"c1","toUserId":"b"}])", RelayRule::Anyone, ""},
        {"public file candidate reaches anyone", "public-file:ice-candidate",
         R"([{"fileId":"f","toUserId":"b"}])", RelayRule::Anyone, ""},
    };
    for (const auto& c : cases) {
        const auto scope = relay_scope(c.event, args_of(c.args));
        EXPECT_EQ(scope.rule, c.rule) << c.name;
        EXPECT_EQ(scope.chatId, c.chatId) << c.name;
        EXPECT_EQ(scope.callId, c.callId) << c.name;
    }
}

}  // namespace
}  // namespace zelta::realtime
