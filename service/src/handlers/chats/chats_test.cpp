/*
 * Runs the message handlers against AuthHarness's store, clock and random source, with a
 * ChatEvents whose two callbacks write into the fixture instead of reaching any socket. `to_users`
 * adds one `Sent` per recipient, and `left_chat` adds one "chat/user" string to `left`. The tests
 * register users with user(), unwrap handler results with ok(), and then check `sent`, `left` or
 * the store through further handler calls. Setting `deliveriesFail` makes every delivery throw,
 * which tests whether a change that is already committed still reports success.
 */
#include "handlers/chats/chats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "handlers/auth/auth_test_support.h"
#include "handlers/chats/messages.h"

namespace zelta::chats {
namespace {

using auth::testing::AuthHarness;
using auth::testing::fails_with;

// The chat handlers over an in-memory store, with every event they send written down.
class ChatHandlersTest : public ::testing::Test {
protected:
    // One recorded delivery for a single user; an announcement to three members becomes three
    // entries.
    struct Sent {
        std::string userId;
        std::string event;
        boost::json::object payload;
    };

    // Fields are built in declaration order, harness then events_ then ctx, which is what lets ctx
    // be built from both; moving ctx above either would build it from an unconstructed member. The
    // lambdas use sent, left and deliveriesFail, which are declared later, but they only run once
    // a test calls a handler.
    ChatHandlersTest()
        : events_{.to_users =
                      [this](const std::vector<std::string>& userIds, std::string_view event,
                             const boost::json::object& payload) {
                          // Throws before anything is recorded, so a failed delivery leaves no
                          // trace in `sent`.
                          if (deliveriesFail) {
                              throw std::runtime_error("connection registry broken");
                          }
                          // Fans out one entry per user, so recipients() and the per-user checks
                          // see each member separately.
                          for (const auto& userId : userIds) {
                              sent.push_back({userId, std::string(event), payload});
                          }
                      },
                  .left_chat =
                      [this](std::string_view chatId, std::string_view userId) {
                          // Recorded as "chatId/userId", for example "c1/u2", so a test compares
                          // whole vectors of these strings.
                          left.push_back(std::string(chatId) + "/" + std::string(userId));
                      }},
          ctx(harness.store, harness.clock, harness.random, events_) {}

    // Registers a fresh account and returns the principal that its issued tokens authenticate.
    auth::Principal user(const std::string& name) {
        return harness.principal(harness.register_user(name).tokens);
    }

    template <typename T>
    T ok(Result<T> result) {
        // A failed result is reported without stopping the test, and the error's message is added
        // to the report.
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
        return std::move(result).value();
    }

    // Who got `event`, in order.
    std::vector<std::string> recipients(std::string_view event) const {
        // Keeps send order and duplicates; a user who got the event twice appears twice.
        std::vector<std::string> out;
        for (const auto& item : sent) {
            if (item.event == event) {
                out.push_back(item.userId);
            }
        }
        return out;
    }

    // Supplies the store, clock and random source that ctx is built from; tests also move its
    // clock.
    AuthHarness harness;

private:
    ChatEvents events_;

public:
    ChatContext ctx;
    std::vector<Sent> sent;
    std::vector<std::string> left;
    // Checked at the moment of each delivery, so a test can switch it on around a single call.
    bool deliveriesFail = false;
};

TEST_F(ChatHandlersTest, ASentMessageIsAnnouncedToEveryMemberAndOnlyToThem) {
    const auto alice = user("alice");
    const auto bob = user("bob");
    const auto carol = user("carol");
    // A direct chat has exactly two members, alice and bob.
    const auto chat = ok(open_direct_chat(ctx, alice, bob.userId));

    EXPECT_TRUE(fails_with(send_message(ctx, carol, chat.chat.id, {.content = "hi"}), 403,
                           "Only members of this chat can do this"));
    // A refused send must announce nothing.
    EXPECT_TRUE(sent.empty());

    const auto message = ok(send_message(ctx, bob, chat.chat.id, {.content = "hello"}));
    auto expected = std::vector<std::string>{alice.userId, bob.userId};
    auto got = recipients("message:new");
    // Both lists are sorted because the order in which members are announced to is not what is
    // under test.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    // front() is the first delivery of bob's send, because carol's refused send recorded nothing.
    EXPECT_EQ(sent.front().payload.at("id").as_string(), message.message.id);
    EXPECT_EQ(sent.front().payload.at("user").at("username").as_string(), "bob");

    // The sender has read their own message; the other member has not.
    EXPECT_EQ(ok(get_chat(ctx, bob, chat.chat.id)).unreadCount, 0);
    // One unread for alice: bob's message, which only bob has marked read.
    EXPECT_EQ(ok(get_chat(ctx, alice, chat.chat.id)).unreadCount, 1);
    EXPECT_TRUE(fails_with(get_chat(ctx, carol, chat.chat.id), 403,
                           "Only members of this chat can do this"));
}

// Once a change is committed, failing to announce it must not turn it into a failure: the client
// would send again and store a duplicate.
TEST_F(ChatHandlersTest, ACommittedChangeSucceedsEvenWhenItsAnnouncementFails) {
    const auto alice = user("alice");
    const auto bob = user("bob");
    // Both chats are opened before any case runs, while deliveries still work.
    const auto chat = ok(open_direct_chat(ctx, alice, bob.userId));
    const auto assistantChat = ok(open_assistant_chat(ctx, alice));
    // Reads alice's full history with a default request, in the order the handler returns it.
    const auto history = [&](const std::string& chatId) {
        return ok(chats::history(ctx, alice, chatId, {})).messages;
    };
    const struct {
        const char* name;
        std::function<bool()> change;  // true when the change succeeded
        std::function<bool()> stored;  // whether the change is in the database
    } cases[] = {
        {"send", [&] { return send_message(ctx, bob, chat.chat.id, {.content = "sent"}).ok(); },
         [&] { return history(chat.chat.id).back().message.content == "sent"; }},
        {"send to the assistant",
         [&] {
             // Any announcement that answer_as_assistant sends also fails here, so the question's
             // success must not depend on it.
             return send_message(ctx, alice, assistantChat.chat.id, {.content = "question"}).ok();
         },
         [&] {
             // Counts exactly one "question" rather than checking back(), because an assistant
             // answer may follow it; two would mean a retry stored a duplicate.
             const auto messages = history(assistantChat.chat.id);
             return std::count_if(messages.begin(), messages.end(), [](const auto& m) {
                        return m.message.content == "question";
                    }) == 1;
         }},
        {"edit",
         [&] {
             // The id is read before deliveries fail, because history() makes no announcements.
             const auto id = history(chat.chat.id).back().message.id;
             return edit_message(ctx, bob, id, "edited").ok();
         },
         [&] { return history(chat.chat.id).back().message.content == "edited"; }},
        {"reaction",
         [&] {
             const auto id = history(chat.chat.id).back().message.id;
             return change_reaction(ctx, alice, id, "👍", ReactionChange::Add).ok();
         },
         [&] { return history(chat.chat.id).back().reactions.size() == 1; }},
        {"delete",
         [&] {
             // After this the direct chat is empty, since "sent" was its only message.
             const auto id = history(chat.chat.id).back().message.id;
             return delete_message(ctx, bob, id).ok();
         },
         [&] { return history(chat.chat.id).empty(); }},
    };
    for (const auto& c : cases) {
        // Switched on only around the change itself, so stored() reads history with deliveries
        // working again.
        deliveriesFail = true;
        bool succeeded = false;
        // An exception escaping the handler leaves `succeeded` false and fails both the no-throw
        // check and the next one.
        EXPECT_NO_THROW(succeeded = c.change()) << c.name;
        deliveriesFail = false;
        EXPECT_TRUE(succeeded) << c.name;
        EXPECT_TRUE(c.stored()) << c.name;
    }
}

TEST_F(ChatHandlersTest, ASendRepeatedWithItsKeyStoresOneMessage) {
    const auto alice = user("alice");
    const auto bob = user("bob");
    const auto carol = user("carol");
    const auto chat = ok(open_direct_chat(ctx, alice, bob.userId));
    // A second chat of alice's that is used to reuse the key across chats.
    const auto other = ok(open_direct_chat(ctx, alice, carol.userId));
    const auto count = [&](const std::string& chatId) {
        return ok(chats::history(ctx, alice, chatId, {})).messages.size();
    };

    const auto first = ok(send_message(ctx, alice, chat.chat.id,
                                       {.content = "once", .idempotencyKey = std::string("k-1")}));
    // Cleared so the repeat's own deliveries, if any, show up alone.
    sent.clear();
    // A repeat, even with other content, is answered with what the first stored and announced
    // to no one.
    const auto repeat = ok(send_message(
        ctx, alice, chat.chat.id, {.content = "once?", .idempotencyKey = std::string("k-1")}));
    EXPECT_EQ(repeat.message.id, first.message.id);
    EXPECT_EQ(repeat.message.content, "once");
    EXPECT_TRUE(sent.empty());
    // Still one message, and it holds the first content "once".
    EXPECT_EQ(count(chat.chat.id), 1u);

    // The key is the sender's own: another sender's same key is another message.
    const auto bobs = ok(send_message(ctx, bob, chat.chat.id,
                                      {.content = "mine", .idempotencyKey = std::string("k-1")}));
    EXPECT_NE(bobs.message.id, first.message.id);
    // Two messages: alice's "once" and bob's "mine".
    EXPECT_EQ(count(chat.chat.id), 2u);

    // The same key for another chat is a client's mistake, not a repeat.
    EXPECT_TRUE(fails_with(send_message(ctx, alice, other.chat.id,
                                        {.content = "x", .idempotencyKey = std::string("k-1")}),
                           409,
                           "This idempotency key was already used for a message in another chat"));
    // The refused send stored nothing in the other chat.
    EXPECT_EQ(count(other.chat.id), 0u);

    // Sends without a key are never taken for repeats.
    ok(send_message(ctx, alice, chat.chat.id, {.content = "once"}));
    ok(send_message(ctx, alice, chat.chat.id, {.content = "once"}));
    // Four: "once", "mine" and two keyless "once" messages.
    EXPECT_EQ(count(chat.chat.id), 4u);

    // A day later the key is forgotten and sends anew.
    harness.clock.advance(std::chrono::hours(24) + std::chrono::seconds(1));
    const auto later = ok(send_message(ctx, alice, chat.chat.id,
                                       {.content = "again", .idempotencyKey = std::string("k-1")}));
    EXPECT_NE(later.message.id, first.message.id);
    // Five, because the expired key no longer points at the first message.
    EXPECT_EQ(count(chat.chat.id), 5u);
}

TEST_F(ChatHandlersTest, AReactionIsAnnouncedToEachMemberAsTheySeeIt) {
    const auto alice = user("alice");
    const auto bob = user("bob");
    const auto chat = ok(open_direct_chat(ctx, alice, bob.userId));
    // Cleared so that only the reaction's announcements remain.
    const auto message = ok(send_message(ctx, alice, chat.chat.id, {.content = "react"}));
    sent.clear();

    ok(change_reaction(ctx, bob, message.message.id, "🔥", ReactionChange::Add));
    // Stops here, because the loop below assumes exactly one delivery per member.
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& item : sent) {
        EXPECT_EQ(item.event, "message:updated");
        const auto& reaction = item.payload.at("metadata").at("reactions").at(0);
        // The two copies differ only in reactedByMe, which is true only in bob's.
        EXPECT_EQ(reaction.at("reactedByMe").as_bool(), item.userId == bob.userId) << item.userId;
        EXPECT_EQ(reaction.at("count").as_int64(), 1);
    }
}

TEST_F(ChatHandlersTest, LeavingOrLosingAChatStopsFollowingItsRoom) {
    const auto alice = user("alice");
    const auto bob = user("bob");
    const auto carol = user("carol");
    // alice creates the group with bob and carol, and the test then treats her as its owner.
    const auto group = ok(create_chat(ctx, alice,
                                      {.type = db::ChatType::Group,
                                       .name = std::string("Team"),
                                       .memberIds = {bob.userId, carol.userId}}));
    const auto& id = group.chat.id;

    ASSERT_TRUE(leave_directory_chat(ctx, bob, db::ChatType::Group, id).ok());
    // Leaving notifies left_chat for bob alone.
    EXPECT_EQ(left, std::vector<std::string>{id + "/" + bob.userId});
    EXPECT_TRUE(fails_with(send_message(ctx, bob, id, {.content = "still here?"}), 403,
                           "Only members of this chat can do this"));

    EXPECT_TRUE(
        fails_with(delete_chat(ctx, carol, id), 403, "Only the owner can delete this chat"));
    // Cleared so that only the deletion's notifications are compared.
    left.clear();
    ASSERT_TRUE(delete_chat(ctx, alice, id).ok());
    std::sort(left.begin(), left.end());
    // Deletion notifies the remaining members, alice and carol, but not bob, who had already left.
    auto expected = std::vector<std::string>{id + "/" + alice.userId, id + "/" + carol.userId};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(fails_with(get_chat(ctx, alice, id), 404, "Chat not found"));
}

TEST_F(ChatHandlersTest, TheAssistantAnswersBetweenTwoThinkingEvents) {
    const auto alice = user("alice");
    const auto chat = ok(open_assistant_chat(ctx, alice));
    // Opening the assistant chat a second time returns the same chat, not a new one.
    EXPECT_EQ(ok(open_assistant_chat(ctx, alice)).chat.id, chat.chat.id);
    ok(send_message(ctx, alice, chat.chat.id, {.content = "привет"}));

    // Each event becomes name plus ":on" or ":off" for thinking events, or name plus ":" + the
    // author's userId for messages.
    std::vector<std::string> events;
    for (const auto& item : sent) {
        EXPECT_EQ(item.userId, alice.userId);
        // The payload of message:ai-generating carries isGenerating rather than a userId.
        events.push_back(item.event +
                         (item.event == "message:ai-generating"
                              ? (item.payload.at("isGenerating").as_bool() ? ":on" : ":off")
                              : ":" + std::string(item.payload.at("userId").as_string())));
    }
    // The question's announcement comes first, then thinking on, the answer by "assistant", and
    // thinking off.
    EXPECT_EQ(events,
              (std::vector<std::string>{"message:new:" + alice.userId, "message:ai-generating:on",
                                        "message:new:assistant", "message:ai-generating:off"}));
    // sent[2] is the assistant answer's message:new, by the order checked above.
    const auto& reply = sent[2].payload;
    EXPECT_EQ(reply.at("user").at("displayName").as_string(), "AI Assistant");
    // A question in Russian gets a Russian answer.
    EXPECT_NE(std::string(reply.at("content").as_string()).find("Привет"), std::string::npos);
}

}  // namespace
}  // namespace zelta::chats
