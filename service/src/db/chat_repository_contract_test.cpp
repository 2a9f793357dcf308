/*
 * Checks the behaviour every store backend must share for chats, memberships, messages, reactions,
 * share links and send keys; each test runs once per backend that store_backends() lists. The
 * fixture gives each test a store with users u1 to u3 and helpers that create chats with members,
 * post messages stamped by a fixture-wide counter, and read back history pages, member order and
 * unread counts. The tests pin down orderings (history by insertion, members by join time then
 * arrival, directory by ASCII-case-folded name), Conflict on duplicates, what deletions take with
 * them, rollback of dropped transactions, and that a key with a trailing NUL byte matches nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "db/chat_repository.h"
#include "db/message_repository.h"
#include "db/store_backends.h"
#include "db/user_repository.h"

namespace zelta::db {
namespace {

// Every timestamp in these tests comes from a millisecond count through this helper, so a check
// such as updatedAt == at(40) compares against exactly what was written.
TimePoint at(std::int64_t ms) { return contract_time(ms); }

// `key` followed by a NUL byte: cut short at the NUL it would name an existing record.
std::string with_nul(std::string_view key) { return std::string(key).append(1, '\0'); }

// Whether a lookup's answer names or changed anything.
template <typename T>
Result<bool> named_any(const Result<std::optional<T>>& answer) {
    // Each overload reduces one answer shape to a bool (optional engaged, vector non-empty, count
    // non-zero, page with messages, or a bool as is) and passes errors through unchanged, so the
    // NUL-byte test can tell a failed query from one that simply found nothing.
    return answer ? Result<bool>(answer.value().has_value()) : Result<bool>(answer.error());
}
template <typename T>
Result<bool> named_any(const Result<std::vector<T>>& answer) {
    return answer ? Result<bool>(!answer.value().empty()) : Result<bool>(answer.error());
}
// A count names something when it is not zero; for example an unread_count of 1 gives true.
Result<bool> named_any(const Result<std::int64_t>& answer) {
    return answer ? Result<bool>(answer.value() != 0) : Result<bool>(answer.error());
}
// The page's mode is ignored here; only whether any message came back counts.
Result<bool> named_any(const Result<HistoryPage>& answer) {
    return answer ? Result<bool>(!answer.value().messages.empty()) : Result<bool>(answer.error());
}
// Calls that remove or mark already answer whether they changed anything, so their bool is the
// answer.
Result<bool> named_any(const Result<bool>& answer) { return answer; }

// A fresh store of the backend under test, with users "u1".."u3" and helpers to make chats and
// messages.
class ChatRepositoryContract : public StoreContractTest {
protected:
    // The base class sets up the store first; when it failed fatally or skipped the test, the user
    // inserts below are not attempted.
    void SetUp() override {
        StoreContractTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        // Each literal is copied into a std::string so that id + "@example.com" builds a string;
        // the username equals the id.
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

    // Shortcuts to the repositories of the store for the current test.
    ChatRepository& chats() { return store().chats(); }
    MessageRepository& messages() { return store().messages(); }

    // The first listed member becomes creator and Owner and the rest join as Member, in list
    // order, so the list must not be empty because front() is read. The chat's name is its id. An
    // ASSERT failing here returns only from this helper, and gtest still records the failure.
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
        // Each join advances clock_, so members listed later always get later joinedAt values.
        for (std::size_t i = 0; i < members.size(); ++i) {
            join(id, members[i], i == 0 ? MemberRole::Owner : MemberRole::Member);
        }
    }

    // The membership id is "chatId/userId", and joinedAt is ++clock_, so every join is stamped
    // after every earlier join or post made through these helpers.
    void join(const std::string& chatId, const std::string& userId, MemberRole role) {
        ASSERT_TRUE(chats()
                        .add_member({.id = chatId + "/" + userId,
                                     .chatId = chatId,
                                     .userId = userId,
                                     .role = role,
                                     .joinedAt = at(++clock_)})
                        .ok());
    }

    // Stamped with the fixture's clock unless `createdMs` is given.
    void post(const std::string& chatId, const std::string& id, const std::string& author,
              std::optional<std::int64_t> createdMs = std::nullopt) {
        // The counter advances even when createdMs is given, so later joins and posts keep moving
        // forward. A given createdMs can place a message out of time order, which several tests
        // rely on.
        ++clock_;
        const auto created = at(createdMs.value_or(clock_));
        // The content is the id itself; the NUL-byte test later checks that content "m" is
        // unchanged.
        const auto inserted = messages().insert({.id = id,
                                                 .chatId = chatId,
                                                 .userId = author,
                                                 .content = id,
                                                 .type = "text",
                                                 .metadata = "{}",
                                                 .createdAt = created,
                                                 .updatedAt = created});
        // The backend's error detail is printed when the insert fails.
        ASSERT_TRUE(inserted.ok()) << inserted.error().detail;
    }

    // The ids of a history page, and whether it was a delta.
    std::pair<std::vector<std::string>, HistoryMode> history(
        const std::string& chatId, int limit, int offset,
        std::optional<std::string> after = std::nullopt) {
        // With afterMessageId set the page is expected in Delta mode; otherwise the offset counts
        // back from the newest message.
        auto page = messages().page(
            {.chatId = chatId, .limit = limit, .offset = offset, .afterMessageId = after});
        EXPECT_TRUE(page.ok()) << page.error().detail;
        std::vector<std::string> ids;
        if (page.ok()) {
            for (const auto& message : page.value().messages) {
                ids.push_back(message.id);
            }
        }
        // On failure this returns no ids and Offset mode, so the caller's comparison fails as well
        // as the EXPECT above.
        return {ids, page.ok() ? page.value().mode : HistoryMode::Offset};
    }

    // The user ids of the chat's members, in the order members() gives.
    std::vector<std::string> members_in_order(const std::string& chatId) {
        // members() returns joining order, so this list is the order the contract tests.
        const auto members = chats().members(chatId);
        EXPECT_TRUE(members.ok()) << members.error().detail;
        std::vector<std::string> ids;
        if (members.ok()) {
            for (const auto& member : members.value()) {
                ids.push_back(member.userId);
            }
        }
        return ids;
    }

    Result<void> send_key(const std::string& userId, const std::string& key,
                          const std::string& messageId, std::int64_t createdMs) {
        // The Result is returned unchecked so that tests can look for Conflict on a repeated key.
        return messages().insert_send_key(
            {.userId = userId, .key = key, .messageId = messageId, .createdAt = at(createdMs)});
    }

    std::int64_t unread(const std::string& chatId, const std::string& userId) {
        // Used only where the count is expected to succeed; the test reads value() directly.
        return chats().unread_count(chatId, userId).value();
    }

    // Shared by join and post. It starts at 0, so in a test that first calls make_chat("c", ...,
    // {"u1"}) and make_chat("other", ..., {"u1"}), the joins get 1 and 2 and the first post gets
    // 3.
    std::int64_t clock_ = 0;
};

// Seven messages m1..m7 go to "c" and one to "other", so the table can check counting from the
// newest end, following a known message, and falling back when the known message is missing or
// belongs to another chat.
TEST_P(ChatRepositoryContract, HistoryPagesCountFromTheNewestEndOrFollowAKnownMessage) {
    make_chat("c", ChatType::Group, {"u1"});
    make_chat("other", ChatType::Group, {"u1"});
    for (int i = 1; i <= 7; ++i) {
        post("c", "m" + std::to_string(i), "u1");
    }
    post("other", "x1", "u1");

    // Worked cases: limit 3 at offset 0 gives the newest three, m5..m7, oldest first; offset 3
    // skips those and gives m2..m4; offset 6 leaves only m1; offset 7 gives nothing. After m3 with
    // limit 2 gives m4 and m5, and the offset is ignored. An id that is not in "c" makes the call
    // behave like offset 0.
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
    // Every case only reads the same chat, so the cases do not depend on each other's order.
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

// a and b are by u1 and c is by u2, so u2 has two unread and u1 one: a member's own messages are
// not counted.
TEST_P(ChatRepositoryContract, UnreadCountsOthersMessagesAfterTheReadMarker) {
    make_chat("c", ChatType::Group, {"u1", "u2"});
    post("c", "a", "u1");
    post("c", "b", "u1");
    post("c", "c", "u2");
    EXPECT_EQ(unread("c", "u2"), 2);
    EXPECT_EQ(unread("c", "u1"), 1);  // one's own messages never count

    // mark_read answers true for a member; the count drops to 0 and rises again with d.
    EXPECT_TRUE(chats().mark_read("c", "u2").value());
    EXPECT_EQ(unread("c", "u2"), 0);
    post("c", "d", "u1");
    EXPECT_EQ(unread("c", "u2"), 1);

    // Someone who joins later starts with the history read; a deleted message stops counting.
    join("c", "u3", MemberRole::Member);
    // u3 joins after a..d, so none of them count for u3.
    EXPECT_EQ(unread("c", "u3"), 0);
    post("c", "e", "u1");
    EXPECT_EQ(unread("c", "u3"), 1);
    // Removing e takes it out of u3's count, so the count is computed from the messages that still
    // exist.
    EXPECT_TRUE(messages().remove("e").value());
    EXPECT_EQ(unread("c", "u3"), 0);

    // For a user who is not a member, mark_read answers false and unread_count gives 0 rather than
    // an error.
    EXPECT_FALSE(chats().mark_read("c", "stranger").value());
    EXPECT_EQ(unread("c", "stranger"), 0);
}

// Entries are rendered as "id:count", with a "*" after the id when the viewer is a member. The
// channel "news" must never appear in a Group listing.
TEST_P(ChatRepositoryContract, DirectoryShowsPrivateGroupsToTheirMembersOnly) {
    make_chat("open", ChatType::Group, {"u1"});
    make_chat("secret", ChatType::Group, {"u1", "u2"}, true);
    make_chat("news", ChatType::Channel, {"u1"});

    // entries.value() is read directly; a failed directory call is not expected here.
    const auto names = [&](std::string_view viewer, PrivacyFilter filter) {
        std::vector<std::string> out;
        const auto entries = chats().directory(ChatType::Group, viewer, filter);
        for (const auto& entry : entries.value()) {
            out.push_back(entry.chat.id + (entry.isMember ? "*" : "") + ":" +
                          std::to_string(entry.memberCount));
        }
        return out;
    };
    // u2 is a member of the private group "secret" and sees it with 2 members; u3 is not and sees
    // only "open", even when asking for private groups alone; u1 asking for public groups sees
    // only "open", as a member.
    EXPECT_EQ(names("u2", PrivacyFilter::All), (std::vector<std::string>{"open:1", "secret*:2"}));
    EXPECT_EQ(names("u3", PrivacyFilter::All), (std::vector<std::string>{"open:1"}));
    EXPECT_EQ(names("u3", PrivacyFilter::Private), (std::vector<std::string>{}));
    EXPECT_EQ(names("u2", PrivacyFilter::Private), (std::vector<std::string>{"secret*:2"}));
    EXPECT_EQ(names("u1", PrivacyFilter::Public), (std::vector<std::string>{"open*:1"}));
}

// A second chat with another id but the same pair key fails with Conflict, and the key still finds
// the first chat, "d".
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

    // The later add_member uses a new membership id, "again", but the same chat and user, and
    // still fails with Conflict: the user's membership in the chat is unique, whatever the
    // membership id.
    join("d", "u1", MemberRole::Member);
    join("d", "u2", MemberRole::Member);
    const auto again = chats().add_member({.id = "again",
                                           .chatId = "d",
                                           .userId = "u2",
                                           .role = MemberRole::Member,
                                           .joinedAt = at(9)});
    EXPECT_EQ(again.error().code, ErrorCode::Conflict);
    // The group gives u2 a second partner, u3, while u1 shares only the direct chat with u2.
    make_chat("g", ChatType::Group, {"u2", "u3"});

    EXPECT_EQ(chats().chat_partners("u1").value(), std::vector<std::string>{"u2"});
    auto partners = chats().chat_partners("u2").value();
    // Sorted before comparing, so the check holds whatever order the backend gives when there are
    // several partners.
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
    // A user never shares a chat with themselves even as a member of chats, and an unknown user
    // answers false, not an error.
    for (const auto& pair : pairs) {
        EXPECT_EQ(chats().share_a_chat(pair.user, pair.other).value(), pair.shared) << pair.name;
    }

    // The chat with the newest message comes first; a chat without messages by its creation.
    post("d", "hello", "u1");
    // u2 is in "d" and "g", both created at 0; "d" now has the newest message, so it is listed
    // first.
    const auto listed = chats().list_for_user("u2").value();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, "d");

    // Removing the chat takes its messages and memberships with it, so u1 has no partners left and
    // u1 and u2 no longer share a chat.
    EXPECT_TRUE(chats().remove("d").value());
    EXPECT_FALSE(messages().find("hello").value().has_value());
    EXPECT_TRUE(chats().chat_partners("u1").value().empty());
    EXPECT_FALSE(chats().share_a_chat("u1", "u2").value());
}

// The chat comes back whenever it exists; the membership comes back only for a user who belongs to
// it. An id with a trailing NUL finds no chat, and a user id with a trailing NUL finds the chat
// with no membership.
TEST_P(ChatRepositoryContract, AChatIsFoundWithTheMembershipOfTheAskingUserOnly) {
    make_chat("c", ChatType::Group, {"u1", "u2"});
    make_chat("other", ChatType::Group, {"u3"});
    const struct {
        const char* name;
        std::string chat;
        std::string user;
        bool chatFound;
        std::optional<MemberRole> role;
    } cases[] = {
        {"the owner", "c", "u1", true, MemberRole::Owner},
        {"a member", "c", "u2", true, MemberRole::Member},
        {"a member of another chat only", "c", "u3", true, std::nullopt},
        {"an unknown user", "c", "nobody", true, std::nullopt},
        {"an unknown chat", "nowhere", "u1", false, std::nullopt},
        {"a chat named with a NUL byte", with_nul("c"), "u1", false, std::nullopt},
        {"a user named with a NUL byte", "c", with_nul("u1"), true, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = chats().find_with_member(c.chat, c.user);
        ASSERT_TRUE(found.ok()) << c.name << ": " << found.error().detail;
        ASSERT_EQ(found.value().has_value(), c.chatFound) << c.name;
        if (!c.chatFound) {
            continue;
        }
        EXPECT_EQ(found.value()->chat.id, "c") << c.name;
        EXPECT_EQ(found.value()->chat.type, ChatType::Group) << c.name;
        const auto& member = found.value()->member;
        ASSERT_EQ(member.has_value(), c.role.has_value()) << c.name;
        if (member) {
            EXPECT_EQ(member->role, *c.role) << c.name;
            EXPECT_EQ(member->userId, c.user) << c.name;
            EXPECT_EQ(member->chatId, "c") << c.name;
            // The membership returned together with the chat carries the same joinedAt as
            // find_member returns on its own.
            EXPECT_EQ(member->joinedAt, chats().find_member("c", c.user).value()->joinedAt)
                << c.name;
        }
    }
}

// Posting with createdMs 40 sets the chat's updatedAt to 40 and leaves the other chat at 0.
TEST_P(ChatRepositoryContract, AStoredMessageIsItsChatsLastUpdateAndARefusedOneIsNot) {
    make_chat("c", ChatType::Group, {"u1"});
    make_chat("other", ChatType::Group, {"u1"});
    post("c", "m", "u1", 40);
    EXPECT_EQ(chats().find("c").value()->updatedAt, at(40));
    EXPECT_EQ(chats().find("other").value()->updatedAt, at(0));

    // The same id again is refused, and the chat keeps its time.
    const auto again = messages().insert({.id = "m",
                                          .chatId = "c",
                                          .userId = "u1",
                                          .content = "again",
                                          .type = "text",
                                          .metadata = "{}",
                                          .createdAt = at(90),
                                          .updatedAt = at(90)});
    // The repeated id is refused and updatedAt stays 40, not 90, so the store does not record the
    // refused message's time as the chat's update.
    EXPECT_FALSE(again.ok());
    EXPECT_EQ(chats().find("c").value()->updatedAt, at(40));
}

// Adding the same emoji twice as the same user answers false the second time. Reactions are
// grouped by emoji with counts, and reactedByMe is judged for the user who asks.
TEST_P(ChatRepositoryContract, ReactionsAndShareViews) {
    make_chat("c", ChatType::Group, {"u1", "u2"});
    post("c", "m", "u1");
    EXPECT_TRUE(messages().add_reaction("m", "u1", "👍", at(50)).value());
    EXPECT_FALSE(messages().add_reaction("m", "u1", "👍", at(51)).value());
    EXPECT_TRUE(messages().add_reaction("m", "u2", "👍", at(52)).value());
    EXPECT_TRUE(messages().add_reaction("m", "u2", "🔥", at(53)).value());
    const auto seenByU1 = messages().reactions("m", "u1").value();
    // From u1's side: 👍 by u1 and u2 (count 2, reacted by u1) first, then 🔥 by u2 alone (not by
    // u1).
    ASSERT_EQ(seenByU1.size(), 2u);
    EXPECT_EQ(seenByU1[0].emoji, "👍");
    EXPECT_EQ(seenByU1[0].count, 2);
    EXPECT_TRUE(seenByU1[0].reactedByMe);
    EXPECT_FALSE(seenByU1[1].reactedByMe);
    // Removing answers true once, then false when there is nothing left to remove.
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
    // Each view_share adds one to the count and returns the new value (1, then 2); find_share
    // reads the count, 2, without adding one.
    EXPECT_EQ(messages().view_share(hash).value()->viewCount, 1);
    EXPECT_EQ(messages().view_share(hash).value()->viewCount, 2);
    EXPECT_EQ(messages().find_share("s").value()->viewCount, 2);
    TokenHash other{};
    EXPECT_FALSE(messages().view_share(other).value().has_value());
    EXPECT_TRUE(messages().remove("m").value());  // a deleted message takes its links along
    EXPECT_FALSE(messages().find_share("s").value().has_value());
}

// The ids and the timestamps (1000 down to 995) both run against insertion order, so a backend
// that orders history by id or by time fails these checks.
TEST_P(ChatRepositoryContract, HistoryFollowsInsertionOrderAcrossChats) {
    make_chat("a", ChatType::Group, {"u1", "u2"});
    make_chat("b", ChatType::Group, {"u1"});
    // Ids and timestamps run against the order of insertion, so only the sequence gives it.
    const std::pair<const char*, const char*> sends[] = {
        {"a", "z9"}, {"b", "y8"}, {"a", "k5"}, {"a", "b1"}, {"b", "x7"}, {"a", "a0"},
    };
    std::int64_t stamp = 1000;
    for (const auto& [chat, id] : sends) {
        post(chat, id, "u1", stamp--);
    }

    const std::vector<std::string> inA{"z9", "k5", "b1", "a0"};
    // Chat a holds z9, k5, b1, a0 in insertion order; limit 2 at offset 0 gives the newest two, b1
    // and a0, and offset 2 gives z9 and k5.
    EXPECT_EQ(history("a", 50, 0), std::pair(inA, HistoryMode::Offset));
    EXPECT_EQ(history("b", 50, 0),
              std::pair(std::vector<std::string>{"y8", "x7"}, HistoryMode::Offset));
    EXPECT_EQ(history("a", 2, 0).first, (std::vector<std::string>{"b1", "a0"}));
    EXPECT_EQ(history("a", 2, 2).first, (std::vector<std::string>{"z9", "k5"}));
    EXPECT_EQ(messages().latest("a").value()->id, "a0");

    // Walking the chat one delta at a time meets every message once, in order, and no other
    // chat's.
    std::vector<std::string> walked{"z9"};
    while (true) {
        // Each step asks for the one message after the last one walked, until a Delta page comes
        // back empty.
        const auto [next, mode] = history("a", 1, 0, walked.back());
        ASSERT_EQ(mode, HistoryMode::Delta);
        if (next.empty()) {
            break;
        }
        ASSERT_EQ(next.size(), 1u);
        // This bound stops the loop once more messages have been walked than the chat holds.
        ASSERT_LE(walked.size(), inA.size());
        walked.push_back(next.front());
    }
    EXPECT_EQ(walked, inA);

    // New messages follow the last one a client holds, whatever else was written meanwhile.
    EXPECT_TRUE(chats().mark_read("a", "u2").value());
    // Both new messages are stamped 0, older than everything before them, yet c3 follows a0 and
    // counts as unread for u2 after mark_read, so the read marker cannot be a plain time
    // comparison here.
    post("b", "w6", "u1", 0);
    post("a", "c3", "u1", 0);
    EXPECT_EQ(history("a", 50, 0, "a0"),
              std::pair(std::vector<std::string>{"c3"}, HistoryMode::Delta));
    EXPECT_EQ(unread("a", "u2"), 1);
}

// Each case writes a message, a send key and a reaction inside a transaction; the inner block ends
// the transaction's scope before the checks, so an uncommitted one has been dropped by then.
TEST_P(ChatRepositoryContract, MessagesOfADroppedTransactionLeaveNothingBehind) {
    make_chat("c", ChatType::Group, {"u1"});
    post("c", "before", "u1");
    const struct {
        const char* name;
        TxMode mode;
        bool commit;
    } cases[] = {
        {"deferred, dropped", TxMode::Deferred, false},
        {"immediate, dropped", TxMode::Immediate, false},
        {"serializable, dropped", TxMode::Serializable, false},
        {"deferred, committed", TxMode::Deferred, true},
        {"immediate, committed", TxMode::Immediate, true},
        {"serializable, committed", TxMode::Serializable, true},
    };
    std::vector<std::string> expected{"before"};
    for (const auto& c : cases) {
        const std::string id = c.name;
        {
            // The message id, the send key and the case name are the same string, so each case's
            // writes are told apart by name.
            auto tx = store().begin(c.mode);
            ASSERT_TRUE(tx.ok()) << c.name << ": " << tx.error().detail;
            post("c", id, "u1");
            // The key is stamped with clock_, the same value the post just used.
            ASSERT_TRUE(send_key("u1", id, id, clock_).ok()) << c.name;
            ASSERT_TRUE(messages().add_reaction(id, "u1", "👍", at(clock_)).value()) << c.name;
            if (c.commit) {
                ASSERT_TRUE(tx.value()->commit().ok()) << c.name;
            }
        }
        EXPECT_EQ(messages().find(id).value().has_value(), c.commit) << c.name;
        EXPECT_EQ(messages().find_send_key("u1", id).value().has_value(), c.commit) << c.name;
        EXPECT_EQ(messages().reactions(id, "u1").value().size(), c.commit ? 1u : 0u) << c.name;
        if (c.commit) {
            expected.push_back(id);
        }
        // The store takes writes again, outside any transaction, and they come after the rest.
        post("c", id + " then", "u1");
        expected.push_back(id + " then");
        EXPECT_EQ(messages().latest("c").value()->id, id + " then") << c.name;
    }
    // Expected history: "before", then for each case its own message when committed, followed by
    // its "then" message.
    EXPECT_EQ(history("c", 200, 0).first, expected);
}

// A key is unique per sender: u1 repeating "k" gets Conflict, while u2 may use "k" and u1 may use
// "K", since keys are compared case-sensitively.
TEST_P(ChatRepositoryContract, SendKeysFindTheFirstMessageOfTheirSender) {
    make_chat("c", ChatType::Group, {"u1", "u2"});
    post("c", "m1", "u1");
    post("c", "m2", "u2");
    post("c", "m3", "u1");
    // m1 is removed after its key is stored, and the key still answers with m1.
    ASSERT_TRUE(send_key("u1", "k", "m1", 100).ok());
    const auto repeat = send_key("u1", "k", "m3", 101);
    ASSERT_FALSE(repeat.ok());
    EXPECT_EQ(repeat.error().code, ErrorCode::Conflict);
    ASSERT_TRUE(send_key("u2", "k", "m2", 102).ok());
    ASSERT_TRUE(send_key("u1", "K", "m3", 103).ok());
    // A key outlives its message, so that a repeat after the deletion does not store it again.
    EXPECT_TRUE(messages().remove("m1").value());

    const struct {
        const char* name;
        const char* user;
        const char* key;
        std::optional<std::string> messageId;
        std::int64_t createdMs;
    } cases[] = {
        {"the first send keeps its key", "u1", "k", "m1", 100},
        {"the same key of another sender", "u2", "k", "m2", 102},
        {"keys differing in case", "u1", "K", "m3", 103},
        {"an unknown key", "u1", "other", std::nullopt, 0},
        {"a sender without keys", "u3", "k", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto found = messages().find_send_key(c.user, c.key);
        ASSERT_TRUE(found.ok()) << c.name << ": " << found.error().detail;
        ASSERT_EQ(found.value().has_value(), c.messageId.has_value()) << c.name;
        if (c.messageId) {
            EXPECT_EQ(found.value()->messageId, *c.messageId) << c.name;
            EXPECT_EQ(found.value()->userId, c.user) << c.name;
            EXPECT_EQ(found.value()->key, c.key) << c.name;
            EXPECT_EQ(found.value()->createdAt, at(c.createdMs)) << c.name;
        }
    }
}

// Keys are named "user:letter"; the first two characters give the sender, so "u1:a" belongs to u1.
TEST_P(ChatRepositoryContract, SendKeysArePrunedByAge) {
    make_chat("c", ChatType::Group, {"u1", "u2"});
    post("c", "m", "u1");
    const std::pair<const char*, std::int64_t> keys[] = {
        {"u1:a", 10}, {"u2:b", 20}, {"u1:c", 20}, {"u1:d", 30}};
    for (const auto& [key, createdMs] : keys) {
        // Building a std::string from a const char* and a length takes the first two characters.
        const std::string user(key, 2);
        ASSERT_TRUE(send_key(user, key, "m", createdMs).ok()) << key;
    }
    // Lists the keys still stored, in the order of the keys table.
    const auto kept = [&] {
        std::vector<std::string> out;
        for (const auto& [key, createdMs] : keys) {
            if (messages().find_send_key(std::string(key, 2), key).value()) {
                out.push_back(key);
            }
        }
        return out;
    };

    // Each step runs on what the previous ones left; keys made at the cut-off stay.
    const struct {
        const char* name;
        std::int64_t cutoffMs;
        std::int64_t removed;
        std::vector<std::string> kept;
    } steps[] = {
        {"nothing older", 10, 0, {"u1:a", "u2:b", "u1:c", "u1:d"}},
        {"the oldest", 20, 1, {"u2:b", "u1:c", "u1:d"}},
        {"of several senders at once", 21, 2, {"u1:d"}},
        {"again at the same cut-off", 21, 0, {"u1:d"}},
        {"the rest", 1000, 1, {}},
    };
    // Keys made before the cut-off go, others stay. Traced: 10 removes none; 20 removes u1:a (10);
    // 21 removes u2:b and u1:c (both 20); 21 again removes none; 1000 removes u1:d (30). Each
    // removed count is checked.
    for (const auto& step : steps) {
        const auto removed = messages().remove_send_keys_before(at(step.cutoffMs));
        ASSERT_TRUE(removed.ok()) << step.name << ": " << removed.error().detail;
        EXPECT_EQ(removed.value(), step.removed) << step.name;
        EXPECT_EQ(kept(), step.kept) << step.name;
    }
}

// u2 has a membership, two reactions on by1, a share link s2 and a send key; all of these must go
// with the account.
TEST_P(ChatRepositoryContract, RemovingAnAccountTakesItsMembershipsReactionsSharesAndKeys) {
    make_chat("c", ChatType::Group, {"u1", "u2", "u3"});
    post("c", "by1", "u1");
    post("c", "by2", "u2");
    ASSERT_TRUE(messages().add_reaction("by1", "u1", "👍", at(50)).value());
    ASSERT_TRUE(messages().add_reaction("by1", "u2", "👍", at(51)).value());
    ASSERT_TRUE(messages().add_reaction("by1", "u2", "🔥", at(52)).value());
    TokenHash ofU1{};
    ofU1[0] = 1;
    TokenHash ofU2{};
    ofU2[0] = 2;
    // s1 is u1's link to u2's message by2; s2 is u2's link to u1's message by1.
    for (const auto& [id, hash, messageId, creator] :
         {std::tuple{"s1", ofU1, "by2", "u1"}, std::tuple{"s2", ofU2, "by1", "u2"}}) {
        ASSERT_TRUE(messages()
                        .insert_share({.id = id,
                                       .tokenHash = hash,
                                       .messageId = messageId,
                                       .creatorId = creator,
                                       .snapshot = "{}",
                                       .createdAt = at(60)})
                        .ok());
    }
    ASSERT_TRUE(send_key("u1", "k", "by1", 70).ok());
    ASSERT_TRUE(send_key("u2", "k", "by2", 70).ok());

    ASSERT_TRUE(store().users().remove("u2").value());

    // Memberships of the removed account go, so u1's only partner left is u3.
    EXPECT_EQ(members_in_order("c"), (std::vector<std::string>{"u1", "u3"}));
    EXPECT_FALSE(chats().find_member("c", "u2").value().has_value());
    EXPECT_EQ(chats().chat_partners("u1").value(), std::vector<std::string>{"u3"});

    // Only u1's 👍 is left on by1, with count 1; u2's 🔥 leaves no entry at all.
    const auto reactions = messages().reactions("by1", "u1").value();
    ASSERT_EQ(reactions.size(), 1u);
    EXPECT_EQ(reactions[0].emoji, "👍");
    EXPECT_EQ(reactions[0].count, 1);

    EXPECT_FALSE(messages().find_share("s2").value().has_value());
    EXPECT_FALSE(messages().view_share(ofU2).value().has_value());
    EXPECT_FALSE(messages().find_send_key("u2", "k").value().has_value());

    // What others made stays: their link to the account's message, their key, and the history,
    // the account's own messages included (authors are not accounts, the assistant among them).
    EXPECT_TRUE(messages().find_share("s1").value().has_value());
    EXPECT_EQ(messages().find_send_key("u1", "k").value()->messageId, "by1");
    EXPECT_EQ(history("c", 50, 0).first, (std::vector<std::string>{"by1", "by2"}));
    EXPECT_TRUE(chats().find("c").value().has_value());
}

// The chat is inserted directly, with no members, so the three joins below are the only ones.
TEST_P(ChatRepositoryContract, MembersListInJoiningOrderThenArrival) {
    ASSERT_TRUE(chats()
                    .insert({.id = "c",
                             .type = ChatType::Group,
                             .creatorId = "u3",
                             .createdAt = at(0),
                             .updatedAt = at(0)},
                            std::nullopt)
                    .ok());
    // Ids sort against arrival; u2 joined earliest but was recorded last.
    const std::tuple<const char*, const char*, std::int64_t> joins[] = {
        {"z", "u3", 5}, {"y", "u1", 5}, {"x", "u2", 3}};
    // u2 joined at 3 and comes first. u3 and u1 both joined at 5 and keep arrival order (z before
    // y), although their ids would sort the other way.
    for (const auto& [id, user, joinedMs] : joins) {
        ASSERT_TRUE(chats()
                        .add_member({.id = id,
                                     .chatId = "c",
                                     .userId = user,
                                     .role = MemberRole::Member,
                                     .joinedAt = at(joinedMs)})
                        .ok());
    }
    EXPECT_EQ(members_in_order("c"), (std::vector<std::string>{"u2", "u3", "u1"}));
}

// A group with no name is listed before every named one. Equal names that differ only in ASCII
// case, "same" and "SAME", are ordered by id.
TEST_P(ChatRepositoryContract, DirectoryOrdersNamesFoldingAsciiCaseOnly) {
    // Inserted out of order; ids break ties between names equal but for ASCII case.
    const std::pair<const char*, std::optional<std::string>> groups[] = {
        {"g-zeta", "zeta"},     {"g-e-upper", "Éclair"},     {"g-same-2", "SAME"},
        {"g-alpha2", "alpha2"}, {"g-e-lower", "éclair"},     {"g-beta", "beta"},
        {"g-same-1", "same"},   {"g-unnamed", std::nullopt}, {"g-under", "_under"},
        {"g-alpha", "Alpha"},
    };
    for (const auto& [id, name] : groups) {
        ASSERT_TRUE(chats()
                        .insert({.id = id,
                                 .type = ChatType::Group,
                                 .name = name,
                                 .creatorId = "u1",
                                 .createdAt = at(0),
                                 .updatedAt = at(0)},
                                std::nullopt)
                        .ok())
            << id;
    }
    std::vector<std::string> order;
    // Every group here is public, so u1, a member of none, sees all ten.
    const auto entries = chats().directory(ChatType::Group, "u1", PrivacyFilter::All);
    ASSERT_TRUE(entries.ok()) << entries.error().detail;
    for (const auto& entry : entries.value()) {
        order.push_back(entry.chat.id);
    }
    // Unnamed first; "_" sorts before letters as lower case does; bytes beyond ASCII unfolded.
    EXPECT_EQ(order, (std::vector<std::string>{"g-unnamed", "g-under", "g-alpha", "g-alpha2",
                                               "g-beta", "g-same-1", "g-same-2", "g-zeta",
                                               "g-e-upper", "g-e-lower"}));
}

// With a member list, a message by u2, u1's reaction, u1's send key and a share in place, every
// call given a key with a trailing NUL byte must succeed and name or change nothing.
TEST_P(ChatRepositoryContract, KeysHoldingANulByteNameNothing) {
    make_chat("c", ChatType::Group, {"u1", "u2"});
    post("c", "m", "u2");
    ASSERT_TRUE(messages().add_reaction("m", "u1", "👍", at(50)).value());
    ASSERT_TRUE(send_key("u1", "k", "m", 60).ok());
    TokenHash hash{};
    ASSERT_TRUE(messages()
                    .insert_share({.id = "s",
                                   .tokenHash = hash,
                                   .messageId = "m",
                                   .creatorId = "u1",
                                   .snapshot = "{}",
                                   .createdAt = at(70)})
                    .ok());

    using Lookup = std::function<Result<bool>(ChatRepository&, MessageRepository&)>;
    const struct {
        const char* name;
        Lookup lookup;
    } cases[] = {
        {"find chat", [](auto& c, auto&) { return named_any(c.find(with_nul("c"))); }},
        {"find member",
         [](auto& c, auto&) { return named_any(c.find_member("c", with_nul("u1"))); }},
        {"members", [](auto& c, auto&) { return named_any(c.members(with_nul("c"))); }},
        {"member ids", [](auto& c, auto&) { return named_any(c.member_ids(with_nul("c"))); }},
        {"remove member",
         [](auto& c, auto&) { return named_any(c.remove_member("c", with_nul("u2"))); }},
        {"mark read", [](auto& c, auto&) { return named_any(c.mark_read(with_nul("c"), "u1")); }},
        {"unread count",
         [](auto& c, auto&) { return named_any(c.unread_count("c", with_nul("u1"))); }},
        {"chat partners",
         [](auto& c, auto&) { return named_any(c.chat_partners(with_nul("u1"))); }},
        {"share a chat",
         [](auto& c, auto&) { return named_any(c.share_a_chat("u1", with_nul("u2"))); }},
        {"remove chat", [](auto& c, auto&) { return named_any(c.remove(with_nul("c"))); }},
        {"find message", [](auto&, auto& m) { return named_any(m.find(with_nul("m"))); }},
        {"history", [](auto&, auto& m) { return named_any(m.page({.chatId = with_nul("c")})); }},
        {"latest", [](auto&, auto& m) { return named_any(m.latest(with_nul("c"))); }},
        {"edit message",
         [](auto&, auto& m) { return named_any(m.update_content(with_nul("m"), "x", at(80))); }},
        {"remove message", [](auto&, auto& m) { return named_any(m.remove(with_nul("m"))); }},
        {"remove reaction",
         [](auto&, auto& m) { return named_any(m.remove_reaction("m", "u1", with_nul("👍"))); }},
        {"reactions", [](auto&, auto& m) { return named_any(m.reactions(with_nul("m"), "u1")); }},
        {"find send key",
         [](auto&, auto& m) { return named_any(m.find_send_key("u1", with_nul("k"))); }},
        {"find share", [](auto&, auto& m) { return named_any(m.find_share(with_nul("s"))); }},
        {"remove share", [](auto&, auto& m) { return named_any(m.remove_share(with_nul("s"))); }},
    };
    // An error fails the case just as a match would, so a backend cannot pass by rejecting the
    // key.
    for (const auto& c : cases) {
        const auto answer = c.lookup(chats(), messages());
        ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error().detail;
        EXPECT_FALSE(answer.value()) << c.name;
    }
    // An unknown message to follow: the page counts from the newest end instead.
    EXPECT_EQ(history("c", 50, 0, with_nul("m")),
              std::pair(std::vector<std::string>{"m"}, HistoryMode::Offset));

    // Nothing the near-miss keys would name was touched.
    EXPECT_EQ(members_in_order("c"), (std::vector<std::string>{"u1", "u2"}));
    // u1 still has m unread, so the mark_read given the NUL-suffixed chat id did not mark the real
    // chat.
    EXPECT_EQ(unread("c", "u1"), 1);
    EXPECT_EQ(messages().find("m").value()->content, "m");
    EXPECT_EQ(messages().reactions("m", "u1").value().size(), 1u);
    EXPECT_TRUE(messages().find_share("s").value().has_value());
}

// Instantiates every test once for each backend store_backends() returns, with the test names
// built from how each backend prints.
INSTANTIATE_TEST_SUITE_P(Store, ChatRepositoryContract, testing::ValuesIn(store_backends()),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace zelta::db
