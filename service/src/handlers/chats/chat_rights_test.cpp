/*
 * Table-driven tests pin the permission rules by the HTTP status each check maps to: 0 when
 * allowed, otherwise 400 or 403. Helpers build a minimal chat record of a given type and a
 * membership whose id is derived from the user id. Each case runs through its check, and the case
 * name is streamed as the failure message. The message test also pins the exact refusal texts.
 */
#include "handlers/chats/chat_rights.h"

#include <gtest/gtest.h>

#include <optional>

namespace zelta::chats {
namespace {

using db::ChatType;
using db::MemberRole;

// Only type and privacy vary, because the checks under test read nothing else from the chat; id
// and creatorId are fixed filler.
db::ChatRecord chat_of(ChatType type, bool isPrivate = false) {
    return db::ChatRecord{.id = "c", .type = type, .isPrivate = isPrivate, .creatorId = "owner"};
}

// Returns an engaged optional, so a case can pass it as the caller or dereference it as a target;
// member("u", Admin) gives id "m-u" in chat "c".
std::optional<db::MemberRecord> member(std::string userId, MemberRole role) {
    return db::MemberRecord{.id = "m-" + userId, .chatId = "c", .userId = userId, .role = role};
}

// 0 for allowed, else the HTTP status of the refusal.
template <typename T>
int outcome(const Result<T>& result) {
    // Collapses a Result to one int so expected values fit a single table column; the status for
    // each error code comes from http_status.
    return result.ok() ? 0 : http_status(result.error().code);
}

TEST(ChatRightsTest, WhoMayDoWhatInAChat) {
    // An empty optional stands for a caller with no membership in the chat.
    const auto none = std::optional<db::MemberRecord>();
    const struct {
        const char* name;
        ChatType type;
        std::optional<db::MemberRecord> caller;
        ChatAction action;
        int status;
    } cases[] = {
        {"stranger reads a group", ChatType::Group, none, ChatAction::Read, 403},
        {"stranger posts in a direct chat", ChatType::Direct, none, ChatAction::Post, 403},
        {"member reads a channel", ChatType::Channel, member("u", MemberRole::Member),
         ChatAction::Read, 0},
        {"member posts in a group", ChatType::Group, member("u", MemberRole::Member),
         ChatAction::Post, 0},
        {"subscriber posts in a channel", ChatType::Channel, member("u", MemberRole::Member),
         ChatAction::Post, 403},
        {"admin posts in a channel", ChatType::Channel, member("u", MemberRole::Admin),
         ChatAction::Post, 0},
        {"owner posts in a channel", ChatType::Channel, member("u", MemberRole::Owner),
         ChatAction::Post, 0},
        {"member adds to a group", ChatType::Group, member("u", MemberRole::Member),
         ChatAction::ManageMembers, 403},
        {"admin adds to a group", ChatType::Group, member("u", MemberRole::Admin),
         ChatAction::ManageMembers, 0},
        {"anyone adds to a direct chat", ChatType::Direct, member("u", MemberRole::Owner),
         ChatAction::ManageMembers, 400},
        {"owner adds to the assistant chat", ChatType::Assistant, member("u", MemberRole::Owner),
         ChatAction::ManageMembers, 400},
        {"admin deletes a group", ChatType::Group, member("u", MemberRole::Admin),
         ChatAction::Delete, 403},
        {"owner deletes a channel", ChatType::Channel, member("u", MemberRole::Owner),
         ChatAction::Delete, 0},
        {"either member deletes a direct chat", ChatType::Direct, member("u", MemberRole::Member),
         ChatAction::Delete, 0},
        {"stranger deletes a direct chat", ChatType::Direct, none, ChatAction::Delete, 403},
    };
    // Every case gets a fresh public chat, so privacy never influences these rights.
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(check_chat_right(chat_of(c.type), c.caller, c.action)), c.status)
            << c.name;
    }
}

TEST(ChatRightsTest, JoiningByOneself) {
    EXPECT_EQ(outcome(check_can_join(chat_of(ChatType::Group))), 0);
    EXPECT_EQ(outcome(check_can_join(chat_of(ChatType::Channel))), 0);
    // The private group is the only group case that is refused, and it gets 403.
    EXPECT_EQ(outcome(check_can_join(chat_of(ChatType::Group, true))), 403);
    EXPECT_EQ(outcome(check_can_join(chat_of(ChatType::Direct))), 403);
    EXPECT_EQ(outcome(check_can_join(chat_of(ChatType::Assistant))), 403);
}

TEST(ChatRightsTest, RemovingMembers) {
    const auto none = std::optional<db::MemberRecord>();
    const auto owner = member("o", MemberRole::Owner);
    const auto admin = member("a", MemberRole::Admin);
    // A second admin and a second plain member let the table test acting on a peer of the same
    // role.
    const auto admin2 = member("a2", MemberRole::Admin);
    const auto plain = member("p", MemberRole::Member);
    const auto plain2 = member("p2", MemberRole::Member);
    const struct {
        const char* name;
        ChatType type;
        std::optional<db::MemberRecord> caller;
        db::MemberRecord target;
        int status;
    } cases[] = {
        {"member leaves", ChatType::Group, plain, *plain, 0},
        {"admin leaves", ChatType::Channel, admin, *admin, 0},
        {"owner cannot leave", ChatType::Group, owner, *owner, 400},
        {"member removes a member", ChatType::Group, plain, *plain2, 403},
        {"admin removes a member", ChatType::Group, admin, *plain, 0},
        {"admin removes an admin", ChatType::Group, admin, *admin2, 403},
        {"admin removes the owner", ChatType::Group, admin, *owner, 403},
        {"owner removes an admin", ChatType::Group, owner, *admin, 0},
        {"stranger removes a member", ChatType::Group, none, *plain, 403},
        {"leaving a direct chat", ChatType::Direct, plain, *plain, 400},
    };
    // For "admin removes the owner", caller a is not the target and passes the manager test, but
    // the owner target counts as a manager and the caller is not Owner, so the 403 comes from that
    // rule rather than the 400 owner rule.
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(check_can_remove(chat_of(c.type), c.caller, c.target)), c.status)
            << c.name;
    }
}

TEST(ChatRightsTest, OnlyTheAuthorEditsOrDeletesAMessage) {
    const db::MessageRecord message{.id = "m", .chatId = "c", .userId = "author"};
    EXPECT_EQ(outcome(check_message_right(message, "author", MessageAction::Edit)), 0);
    EXPECT_EQ(outcome(check_message_right(message, "author", MessageAction::Delete)), 0);
    const auto edit = check_message_right(message, "other", MessageAction::Edit);
    EXPECT_EQ(outcome(edit), 403);
    // Edit and Delete share one authorship test but carry different messages, so both texts are
    // checked.
    EXPECT_EQ(edit.error().message, "You can only edit your own messages");
    EXPECT_EQ(check_message_right(message, "other", MessageAction::Delete).error().message,
              "You can only delete your own messages");
    // The assistant's messages belong to no signed-in user.
    const db::MessageRecord fromAssistant{.id = "a", .chatId = "c", .userId = "assistant"};
    // The stored author id differs from the caller id, so a signed-in user is refused even on the
    // assistant's messages.
    EXPECT_EQ(outcome(check_message_right(fromAssistant, "author", MessageAction::Delete)), 403);
}

}  // namespace
}  // namespace zelta::chats
