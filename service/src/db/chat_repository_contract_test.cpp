#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/chat_repository.h"
#include "db/message_repository.h"
#include "db/store_backends.h"
#include "db/user_repository.h"

namespace zelta::db {
namespace {

TimePoint at(std::int64_t ms) { return contract_time(ms); }

// A fresh store of the backend under test, with users "u1".."u3" and helpers to make chats and
// messages.
class ChatRepositoryContract : public StoreContractTest {
protected:
    void SetUp() override {
        StoreContractTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        for (const std::string id : {"u1", "u2", "u3"}) {
            ASSERT_TRUE(store()
                            .users()
                            .insert({.id = id,
                                     .email = id + "@example.com",
                                     .username = id,
                                     .passwordHash = "x",
                                     .createdAt = at(0)})
                            .ok());
        }
    }

    ChatRepository& chats() { return store().chats(); }
    MessageRepository& messages() { return store().messages(); }

    void make_chat(const std::string& id, ChatType type, std::vector<std::string> members,
                   bool isPrivate = false) {
        ASSERT_TRUE(chats()
                        .insert({.id = id,
                                 .type = type,
                                 .name = id,
                                 .isPrivate = isPrivate,
                                 .creatorId = members.front(),
                                 .createdAt = at(0),
                                 .updatedAt = at(0)},
                                std::nullopt)
                        .ok());
        for (std::size_t i = 0; i < members.size(); ++i) {
            join(id, members[i], i == 0 ? MemberRole::Owner : MemberRole::Member);
        }
    }

    void join(const std::string& chatId, const std::string& userId, MemberRole role) {
        ASSERT_TRUE(chats()
                        .add_member({.id = chatId + "/" + userId,
                                     .chatId = chatId,
                                     .userId = userId,
                                     .role = role,
                                     .joinedAt = at(++clock_)})
                        .ok());
    }

    void post(const std::string& chatId, const std::string& id, const std::string& author) {
        ++clock_;
        ASSERT_TRUE(messages()
                        .insert({.id = id,
                                 .chatId = chatId,
                                 .userId = author,
                                 .content = id,
                                 .type = "text",
                                 .metadata = "{}",
                                 .createdAt = at(clock_),
                                 .updatedAt = at(clock_)})
                        .ok());
    }

    std::int64_t unread(const std::string& chatId, const std::string& userId) {
        return chats().unread_count(chatId, userId).value();
    }

    std::int64_t clock_ = 0;
};

TEST_P(ChatRepositoryContract, HistoryPagesCountFromTheNewestEndOrFollowAKnownMessage) {
    make_chat("c", ChatType::Group, {"u1"});
    make_chat("other", ChatType::Group, {"u1"});
    for (int i = 1; i <= 7; ++i) {
        post("c", "m" + std::to_string(i), "u1");
    }
    post("other", "x1", "u1");

    const struct {
        const char* name;
        int limit;
        int offset;
        std::optional<std::string> after;
        std::vector<std::string> ids;
        HistoryMode mode;
    } cases[] = {
        {"newest page", 3, 0, std::nullopt, {"m5", "m6", "m7"}, HistoryMode::Offset},
        {"next older page", 3, 3, std::nullopt, {"m2", "m3", "m4"}, HistoryMode::Offset},
        {"partial oldest page", 3, 6, std::nullopt, {"m1"}, HistoryMode::Offset},
        {"past the beginning", 3, 7, std::nullopt, {}, HistoryMode::Offset},
        {"whole history",
         50,
         0,
         std::nullopt,
         {"m1", "m2", "m3", "m4", "m5", "m6", "m7"},
         HistoryMode::Offset},
        {"after a message", 2, 0, "m3", {"m4", "m5"}, HistoryMode::Delta},
        {"after ignores offset", 2, 4, "m3", {"m4", "m5"}, HistoryMode::Delta},
        {"after the newest", 50, 0, "m7", {}, HistoryMode::Delta},
        {"unknown after-id", 2, 0, "nope", {"m6", "m7"}, HistoryMode::Offset},
        {"after-id of another chat", 2, 0, "x1", {"m6", "m7"}, HistoryMode::Offset},
    };
    for (const auto& c : cases) {
        auto page = messages().page(
            {.chatId = "c", .limit = c.limit, .offset = c.offset, .afterMessageId = c.after});
        ASSERT_TRUE(page.ok()) << c.name << ": " << page.error().detail;
        std::vector<std::string> ids;
        for (const auto& message : page.value().messages) {
            ids.push_back(message.id);
        }
        EXPECT_EQ(ids, c.ids) << c.name;
        EXPECT_EQ(page.value().mode, c.mode) << c.name;
    }
}

TEST_P(ChatRepositoryContract, UnreadCountsOthersMessagesAfterTheReadMarker) {
    make_chat("c", ChatType::Group, {"u1", "u2"});
    post("c", "a", "u1");
    post("c", "b", "u1");
    post("c", "c", "u2");
    EXPECT_EQ(unread("c", "u2"), 2);
    EXPECT_EQ(unread("c", "u1"), 1);  // one's own messages never count

    EXPECT_TRUE(chats().mark_read("c", "u2").value());
    EXPECT_EQ(unread("c", "u2"), 0);
    post("c", "d", "u1");
    EXPECT_EQ(unread("c", "u2"), 1);

    // Someone who joins later starts with the history read; a deleted message stops counting.
    join("c", "u3", MemberRole::Member);
    EXPECT_EQ(unread("c", "u3"), 0);
    post("c", "e", "u1");
    EXPECT_EQ(unread("c", "u3"), 1);
    EXPECT_TRUE(messages().remove("e").value());
    EXPECT_EQ(unread("c", "u3"), 0);

    EXPECT_FALSE(chats().mark_read("c", "stranger").value());
    EXPECT_EQ(unread("c", "stranger"), 0);
}

TEST_P(ChatRepositoryContract, DirectoryShowsPrivateGroupsToTheirMembersOnly) {
    make_chat("open", ChatType::Group, {"u1"});
    make_chat("secret", ChatType::Group, {"u1", "u2"}, true);
    make_chat("news", ChatType::Channel, {"u1"});

    const auto names = [&](std::string_view viewer, PrivacyFilter filter) {
        std::vector<std::string> out;
        const auto entries = chats().directory(ChatType::Group, viewer, filter);
        for (const auto& entry : entries.value()) {
            out.push_back(entry.chat.id + (entry.isMember ? "*" : "") + ":" +
                          std::to_string(entry.memberCount));
        }
        return out;
    };
    EXPECT_EQ(names("u2", PrivacyFilter::All), (std::vector<std::string>{"open:1", "secret*:2"}));
    EXPECT_EQ(names("u3", PrivacyFilter::All), (std::vector<std::string>{"open:1"}));
    EXPECT_EQ(names("u3", PrivacyFilter::Private), (std::vector<std::string>{}));
    EXPECT_EQ(names("u2", PrivacyFilter::Private), (std::vector<std::string>{"secret*:2"}));
    EXPECT_EQ(names("u1", PrivacyFilter::Public), (std::vector<std::string>{"open*:1"}));
}

TEST_P(ChatRepositoryContract, PairKeysMembershipAndPartners) {
    const ChatRecord direct{.id = "d",
                            .type = ChatType::Direct,
                            .creatorId = "u1",
                            .createdAt = at(0),
                            .updatedAt = at(0)};
    ASSERT_TRUE(chats().insert(direct, "direct:u1:u2").ok());
    auto twin = direct;
    twin.id = "d2";
    const auto duplicate = chats().insert(twin, "direct:u1:u2");
    ASSERT_FALSE(duplicate.ok());
    EXPECT_EQ(duplicate.error().code, ErrorCode::Conflict);
    EXPECT_EQ(chats().find_by_pair_key("direct:u1:u2").value()->id, "d");

    join("d", "u1", MemberRole::Member);
    join("d", "u2", MemberRole::Member);
    const auto again = chats().add_member({.id = "again",
                                           .chatId = "d",
                                           .userId = "u2",
                                           .role = MemberRole::Member,
                                           .joinedAt = at(9)});
    EXPECT_EQ(again.error().code, ErrorCode::Conflict);
    make_chat("g", ChatType::Group, {"u2", "u3"});

    EXPECT_EQ(chats().chat_partners("u1").value(), std::vector<std::string>{"u2"});
    auto partners = chats().chat_partners("u2").value();
    std::sort(partners.begin(), partners.end());
    EXPECT_EQ(partners, (std::vector<std::string>{"u1", "u3"}));
    const struct {
        const char* name;
        const char* user;
        const char* other;
        bool shared;
    } pairs[] = {
        {"direct partners", "u1", "u2", true}, {"either way round", "u2", "u1", true},
        {"group members", "u3", "u2", true},   {"no chat together", "u1", "u3", false},
        {"oneself", "u2", "u2", false},        {"unknown user", "u1", "nobody", false},
    };
    for (const auto& pair : pairs) {
        EXPECT_EQ(chats().share_a_chat(pair.user, pair.other).value(), pair.shared) << pair.name;
    }

    // The chat with the newest message comes first; a chat without messages by its creation.
    post("d", "hello", "u1");
    const auto listed = chats().list_for_user("u2").value();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, "d");

    EXPECT_TRUE(chats().remove("d").value());
    EXPECT_FALSE(messages().find("hello").value().has_value());
    EXPECT_TRUE(chats().chat_partners("u1").value().empty());
    EXPECT_FALSE(chats().share_a_chat("u1", "u2").value());
}

TEST_P(ChatRepositoryContract, ReactionsAndShareViews) {
    make_chat("c", ChatType::Group, {"u1", "u2"});
    post("c", "m", "u1");
    EXPECT_TRUE(messages().add_reaction("m", "u1", "👍", at(50)).value());
    EXPECT_FALSE(messages().add_reaction("m", "u1", "👍", at(51)).value());
    EXPECT_TRUE(messages().add_reaction("m", "u2", "👍", at(52)).value());
    EXPECT_TRUE(messages().add_reaction("m", "u2", "🔥", at(53)).value());
    const auto seenByU1 = messages().reactions("m", "u1").value();
    ASSERT_EQ(seenByU1.size(), 2u);
    EXPECT_EQ(seenByU1[0].emoji, "👍");
    EXPECT_EQ(seenByU1[0].count, 2);
    EXPECT_TRUE(seenByU1[0].reactedByMe);
    EXPECT_FALSE(seenByU1[1].reactedByMe);
    EXPECT_TRUE(messages().remove_reaction("m", "u2", "🔥").value());
    EXPECT_FALSE(messages().remove_reaction("m", "u2", "🔥").value());

    TokenHash hash{};
    hash[0] = 7;
    ASSERT_TRUE(messages()
                    .insert_share({.id = "s",
                                   .tokenHash = hash,
                                   .messageId = "m",
                                   .creatorId = "u1",
                                   .snapshot = "{}",
                                   .createdAt = at(60)})
                    .ok());
    EXPECT_EQ(messages().view_share(hash).value()->viewCount, 1);
    EXPECT_EQ(messages().view_share(hash).value()->viewCount, 2);
    EXPECT_EQ(messages().find_share("s").value()->viewCount, 2);
    TokenHash other{};
    EXPECT_FALSE(messages().view_share(other).value().has_value());
    EXPECT_TRUE(messages().remove("m").value());  // a deleted message takes its links along
    EXPECT_FALSE(messages().find_share("s").value().has_value());
}

INSTANTIATE_TEST_SUITE_P(Store, ChatRepositoryContract, testing::ValuesIn(store_backends()),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace zelta::db
