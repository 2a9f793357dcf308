/*
 * Checks that every backend's CallRepository keeps one contract: one running session per chat, an
 * end that happens once and takes everyone out, joining, leaving and returning, the unanswered,
 * deserted and absent queries, and removal along with the chat. The first suite runs on a fresh
 * store per backend from store_backends(), seeded in SetUp. Its helpers wrap each repository call,
 * expect it to succeed, and reduce the answers to ids or short strings for comparison. The second
 * suite opens two stores on one shared database and races two threads over starts and ends. It
 * expects exactly one start to create, and exactly one end to succeed, per chat.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db/call_repository.h"
#include "db/chat_repository.h"
#include "db/pg_store.h"
#include "db/shared_stores_test_support.h"
#include "db/sqlite_store.h"
#include "db/store_backends.h"
#include "db/user_repository.h"

namespace zelta::db {
namespace {

// Tests give times as plain millisecond counts, and contract_time turns them into TimePoints.
TimePoint at(std::int64_t ms) { return contract_time(ms); }

// A running session with no end fields, ready to pass to start().
CallRecord candidate(const std::string& id, const std::string& chatId, const std::string& createdBy,
                     std::int64_t ms) {
    return CallRecord{.id = id,
                      .chatId = chatId,
                      .status = CallStatus::Running,
                      .createdBy = createdBy,
                      .createdAt = at(ms)};
}

// ASSERT_TRUE in a void helper only returns from the helper, so the caller keeps going after a
// failed insert; email and username are derived from the id.
void add_user(Store& store, const std::string& id) {
    ASSERT_TRUE(store.users()
                    .insert({.id = id,
                             .email = id + "@example.com",
                             .username = id,
                             .passwordHash = "x",
                             .createdAt = at(0)})
                    .ok());
}

// Every chat is direct, created by u1 at time 0, and the second insert argument is passed empty.
void add_chat(Store& store, const std::string& id) {
    ASSERT_TRUE(store.chats()
                    .insert({.id = id,
                             .type = ChatType::Direct,
                             .creatorId = "u1",
                             .createdAt = at(0),
                             .updatedAt = at(0)},
                            std::nullopt)
                    .ok());
}

// A fresh store of the backend under test with users "u1", "u2", "u3" and chats "c1", "c2".
class CallRepositoryContract : public StoreContractTest {
protected:
    // With no usable store, because the base setup failed or skipped the backend, there is nothing
    // to seed.
    void SetUp() override {
        StoreContractTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        // Users are added before chats, which name u1 as their creator.
        for (const std::string id : {"u1", "u2", "u3"}) {
            add_user(store(), id);
        }
        for (const std::string id : {"c1", "c2"}) {
            add_chat(store(), id);
        }
    }

    CallRepository& calls() { return store().calls(); }

    // On failure this records a non-fatal failure and returns a default CallStart, so the test
    // keeps running with created false and an empty session.
    CallStart started(const CallRecord& record) {
        auto start = calls().start(record);
        EXPECT_TRUE(start.ok()) << start.error().detail;
        return start.ok() ? start.value() : CallStart{};
    }

    // False both when the join failed and when the repository answered false; only the failure is
    // also reported.
    bool joined(const std::string& callId, const std::string& userId, std::int64_t ms) {
        const auto done = calls().join(callId, userId, at(ms));
        EXPECT_TRUE(done.ok()) << done.error().detail;
        return done.ok() && done.value();
    }

    bool left(const std::string& callId, const std::string& userId, std::int64_t ms) {
        const auto done = calls().leave(callId, userId, at(ms));
        EXPECT_TRUE(done.ok()) << done.error().detail;
        return done.ok() && done.value();
    }

    // Always uses the reason "ended"; the ender defaults to u1, and std::nullopt may be passed
    // instead.
    bool ended(const std::string& callId, std::int64_t ms,
               std::optional<std::string_view> by = "u1") {
        const auto done = calls().end(callId, at(ms), by, "ended");
        EXPECT_TRUE(done.ok()) << done.error().detail;
        return done.ok() && done.value();
    }

    // "user:in" or "user:left" per participant, by user id.
    std::vector<std::string> participants(const std::string& callId) {
        const auto found = calls().participants(callId);
        EXPECT_TRUE(found.ok()) << found.error().detail;
        std::vector<std::string> lines;
        if (found.ok()) {
            for (const auto& p : found.value()) {
                lines.push_back(p.userId + (p.leftAt ? ":left" : ":in"));
            }
        }
        return lines;
    }

    // Keeps only the ids, in the order the repository answers them.
    std::vector<std::string> unanswered(std::int64_t ms) {
        const auto found = calls().unanswered(at(ms));
        EXPECT_TRUE(found.ok()) << found.error().detail;
        std::vector<std::string> ids;
        if (found.ok()) {
            for (const auto& call : found.value()) {
                ids.push_back(call.id);
            }
        }
        return ids;
    }

    // Each absent participant becomes "call/user", for example "k1/u2".
    std::vector<std::string> absent(std::int64_t ms) {
        const auto found = calls().absent_participants(at(ms));
        EXPECT_TRUE(found.ok()) << found.error().detail;
        std::vector<std::string> lines;
        if (found.ok()) {
            for (const auto& p : found.value()) {
                lines.push_back(p.callId + "/" + p.userId);
            }
        }
        return lines;
    }
};

TEST_P(CallRepositoryContract, AChatHasOneRunningSessionAtATime) {
    const auto first = started(candidate("k1", "c1", "u1", 10));
    EXPECT_TRUE(first.created);
    EXPECT_EQ(first.session.id, "k1");
    EXPECT_EQ(first.session.status, CallStatus::Running);
    EXPECT_EQ(first.session.createdBy, "u1");
    EXPECT_EQ(first.session.createdAt, at(10));
    EXPECT_FALSE(first.session.endedAt);

    // A second start finds the running one: the candidate is not stored.
    const auto second = started(candidate("k2", "c1", "u2", 20));
    EXPECT_FALSE(second.created);
    EXPECT_EQ(second.session.id, "k1");
    // A missing id answers ok with an empty optional rather than an error.
    EXPECT_FALSE(calls().find("k2").value());
    // Another chat has a session of its own.
    EXPECT_TRUE(started(candidate("k3", "c2", "u2", 20)).created);

    // The optional is dereferenced directly because k1 is expected to be running in c1.
    EXPECT_EQ(calls().running_in_chat("c1").value()->id, "k1");
    EXPECT_TRUE(ended("k1", 30, "u2"));
    EXPECT_FALSE(calls().running_in_chat("c1").value());
    const auto endedCall = calls().find("k1").value();
    ASSERT_TRUE(endedCall);
    EXPECT_EQ(endedCall->status, CallStatus::Ended);
    EXPECT_EQ(endedCall->endedAt, at(30));
    EXPECT_EQ(endedCall->endedBy, "u2");
    EXPECT_EQ(endedCall->endReason, "ended");

    // Once it ended, the chat can start a new one.
    const auto next = started(candidate("k4", "c1", "u2", 40));
    EXPECT_TRUE(next.created);
    EXPECT_EQ(next.session.id, "k4");
    EXPECT_FALSE(calls().find("nothing").value());
    EXPECT_FALSE(calls().running_in_chat("nothing").value());
}

TEST_P(CallRepositoryContract, EndingIsOnceAndTakesEveryoneOut) {
    started(candidate("k1", "c1", "u1", 10));
    EXPECT_TRUE(joined("k1", "u1", 11));
    EXPECT_TRUE(joined("k1", "u2", 12));
    // u1 and u2 are both in at 20, so this one end marks both of them left.
    EXPECT_TRUE(ended("k1", 20));
    EXPECT_EQ(participants("k1"), (std::vector<std::string>{"u1:left", "u2:left"}));
    // A second end changes nothing: not the time, not who ended it.
    EXPECT_FALSE(ended("k1", 30, "u2"));
    // The end time and the ender stay those of the first end, at 20.
    EXPECT_EQ(calls().find("k1").value()->endedAt, at(20));
    EXPECT_EQ(calls().find("k1").value()->endedBy, "u1");
    EXPECT_FALSE(ended("nothing", 30));
    // The service may end one without naming anyone.
    started(candidate("k2", "c2", "u1", 10));
    // Ending with std::nullopt stores no endedBy, as for an end made by the service.
    ASSERT_TRUE(calls().end("k2", at(40), std::nullopt, "unanswered").value());
    EXPECT_FALSE(calls().find("k2").value()->endedBy);
    EXPECT_EQ(calls().find("k2").value()->endReason, "unanswered");
}

TEST_P(CallRepositoryContract, ParticipantsJoinLeaveAndReturn) {
    started(candidate("k1", "c1", "u1", 10));
    EXPECT_TRUE(joined("k1", "u2", 11));
    EXPECT_FALSE(joined("k1", "u2", 12)) << "already in";
    EXPECT_TRUE(joined("k1", "u1", 13));
    EXPECT_EQ(participants("k1"), (std::vector<std::string>{"u1:in", "u2:in"}));
    EXPECT_TRUE(left("k1", "u2", 14));
    EXPECT_FALSE(left("k1", "u2", 15)) << "already out";
    EXPECT_FALSE(left("k1", "u3", 15)) << "never in";
    EXPECT_EQ(participants("k1"), (std::vector<std::string>{"u1:in", "u2:left"}));
    EXPECT_TRUE(joined("k1", "u2", 16)) << "a return";
    // After the return u2 still has a single row, second by user id, with the new join time and
    // leftAt cleared.
    const auto found = calls().participants("k1").value();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].joinedAt, at(16));
    EXPECT_FALSE(found[1].leftAt);

    // No one joins a session that ended, or one that does not exist.
    EXPECT_TRUE(ended("k1", 20));
    // Ended and missing sessions both refuse joins, so u3 never gets a row in k1.
    EXPECT_FALSE(joined("k1", "u3", 21));
    EXPECT_FALSE(joined("nothing", "u3", 21));
    EXPECT_EQ(participants("k1"), (std::vector<std::string>{"u1:left", "u2:left"}));
    // participants() of a missing session answers an empty list, not an error.
    EXPECT_EQ(participants("nothing"), std::vector<std::string>{});
}

TEST_P(CallRepositoryContract, UnansweredSessionsAreRunningOnesFewerThanTwoEverJoined) {
    started(candidate("k1", "c1", "u1", 10));
    started(candidate("k2", "c2", "u1", 20));
    // Only one distinct user, the creator, has joined k1, so it still counts as unanswered.
    EXPECT_TRUE(joined("k1", "u1", 11));
    // The cutoff is inclusive: 9 comes before k1's creation at 10, while 10 takes it in.
    EXPECT_EQ(unanswered(9), std::vector<std::string>{});
    EXPECT_EQ(unanswered(10), std::vector<std::string>{"k1"});
    EXPECT_EQ(unanswered(50), (std::vector<std::string>{"k1", "k2"}));
    // Answered: a second user joined, even if they left again.
    EXPECT_TRUE(joined("k1", "u2", 12));
    EXPECT_TRUE(left("k1", "u2", 13));
    // Two distinct users have ever joined k1, which answers it even though u2 left; k2 remains.
    EXPECT_EQ(unanswered(50), std::vector<std::string>{"k2"});
    EXPECT_TRUE(ended("k2", 30));
    // An ended session is never unanswered.
    EXPECT_EQ(unanswered(50), std::vector<std::string>{});
}

TEST_P(CallRepositoryContract, DesertedSessionsAreRunningOnesEveryoneLeftByTheCutoff) {
    started(candidate("k1", "c1", "u1", 10));
    started(candidate("k2", "c2", "u1", 10));
    const auto deserted = [this](std::int64_t ms) {
        const auto found = calls().deserted(at(ms));
        EXPECT_TRUE(found.ok()) << found.error().detail;
        std::vector<std::string> ids;
        for (const auto& call : found.value()) {
            ids.push_back(call.id);
        }
        return ids;
    };
    EXPECT_EQ(deserted(1000), std::vector<std::string>{}) << "no one ever joined";
    EXPECT_TRUE(joined("k1", "u1", 20));
    EXPECT_TRUE(joined("k1", "u2", 20));
    EXPECT_TRUE(joined("k2", "u1", 20));
    EXPECT_TRUE(left("k1", "u1", 30));
    EXPECT_EQ(deserted(1000), std::vector<std::string>{}) << "u2 is still in k1";
    EXPECT_TRUE(left("k1", "u2", 40));
    // k1's last leave was at 40, so a cutoff of 39 leaves it out and 40 takes it in.
    EXPECT_EQ(deserted(39), std::vector<std::string>{});
    EXPECT_EQ(deserted(40), std::vector<std::string>{"k1"});
    EXPECT_TRUE(joined("k1", "u2", 50));
    EXPECT_EQ(deserted(1000), std::vector<std::string>{}) << "u2 came back";
    EXPECT_TRUE(left("k1", "u2", 60));
    EXPECT_TRUE(left("k2", "u1", 70));
    // The last leaves, k1's at 60 and k2's at 70, are both at or before 1000.
    EXPECT_EQ(deserted(1000), (std::vector<std::string>{"k1", "k2"}));
    EXPECT_TRUE(ended("k1", 80));
    // Ending k1 removes it from the deserted ones.
    EXPECT_EQ(deserted(1000), std::vector<std::string>{"k2"});
}

TEST_P(CallRepositoryContract, AbsentParticipantsAreOfflineSinceTheCutoff) {
    started(candidate("k1", "c1", "u1", 10));
    EXPECT_TRUE(joined("k1", "u1", 100));
    EXPECT_TRUE(joined("k1", "u2", 100));
    EXPECT_TRUE(joined("k1", "u3", 300));
    ASSERT_TRUE(store().users().set_presence("u1", "online", at(50), 1).ok());
    ASSERT_TRUE(store().users().set_presence("u2", "offline", at(200), 1).ok());
    ASSERT_TRUE(store().users().set_presence("u3", "offline", at(150), 1).ok());
    // At 199 no one qualifies: u1 is online, u2 was last seen at 200, after the cutoff, and u3
    // joined at 300.
    EXPECT_EQ(absent(199), std::vector<std::string>{});
    // u2 is offline, last seen at 200, and joined at 100, so both times are at or before the
    // cutoff.
    EXPECT_EQ(absent(200), std::vector<std::string>{"k1/u2"});
    // u3 joined after the cutoff: its presence may not have caught up yet.
    EXPECT_EQ(absent(299), std::vector<std::string>{"k1/u2"});
    EXPECT_EQ(absent(300), (std::vector<std::string>{"k1/u2", "k1/u3"}));
    EXPECT_TRUE(left("k1", "u2", 400));
    // u2 has left, so only u3, offline since 150 and joined at 300, is still absent at 500.
    EXPECT_EQ(absent(500), std::vector<std::string>{"k1/u3"});
    EXPECT_TRUE(ended("k1", 600));
    // Ending k1 took everyone out, so no one is absent.
    EXPECT_EQ(absent(700), std::vector<std::string>{});
}

TEST_P(CallRepositoryContract, SessionsLeaveWithTheirChat) {
    started(candidate("k1", "c1", "u1", 10));
    EXPECT_TRUE(joined("k1", "u2", 11));
    // Removing the chat also removes its sessions and, through them, their participants.
    ASSERT_TRUE(store().chats().remove("c1").ok());
    EXPECT_FALSE(calls().find("k1").value());
    EXPECT_EQ(participants("k1"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Store, CallRepositoryContract, testing::ValuesIn(store_backends()),
                         testing::PrintToStringParamName());

// Parameterised over shared databases, each of which opens several stores on one database or says
// why it cannot.
class CallConcurrencyContract : public ::testing::TestWithParam<SharedDatabase> {};

// Both members of a chat press "call" at once, on two connections (two threads, or two
// instances): one session is created and both are answered it. Then both end it at once, and
// exactly one of them ends it.
TEST_P(CallConcurrencyContract, TwoMembersStartingAtOnceGetOneSessionAndOneEndsIt) {
    // When the database can't be reached, the test skips with the reason given rather than
    // failing.
    if (const auto reason = GetParam().unavailable()) {
        GTEST_SKIP() << *reason;
    }
    // Two stores on one database stand for two connections or two service instances.
    auto opened = GetParam().open(2);
    ASSERT_TRUE(opened.ok()) << opened.error().detail;
    auto& stores = opened.value().stores;
    // Each race has its own chat, c0 to c19, so every race starts on a chat with no running
    // session.
    constexpr int kRaces = 20;
    add_user(*stores[0], "u1");
    add_user(*stores[0], "u2");
    for (int i = 0; i < kRaces; ++i) {
        add_chat(*stores[0], "c" + std::to_string(i));
    }

    // ready is a two-stage barrier: each thread adds one before its starts and one after them, so
    // the count reaches 2 and then 4.
    std::atomic<int> ready{0};
    std::vector<std::vector<CallStart>> starts(2);
    std::vector<std::vector<bool>> ends(2);
    std::vector<std::string> failures(2);
    {
        std::vector<std::jthread> racers;
        for (int r = 0; r < 2; ++r) {
            // Thread r uses store r and acts as u1 or u2; candidate ids carry the user, so the
            // stored id shows whose start won.
            racers.emplace_back([&, r] {
                Store& store = *stores[static_cast<std::size_t>(r)];
                const std::string user = r == 0 ? "u1" : "u2";
                ready.fetch_add(1);
                // Spins until both threads have arrived, so their starts overlap.
                while (ready.load() < 2) {
                    std::this_thread::yield();
                }
                for (int i = 0; i < kRaces; ++i) {
                    const auto chat = "c" + std::to_string(i);
                    auto start = store.calls().start(
                        candidate("k" + std::to_string(i) + "-" + user, chat, user, 10 + i));
                    if (!start.ok()) {
                        failures[r] = start.error().detail;
                        // The bump on failure keeps the other thread from waiting forever at the
                        // second barrier.
                        ready.fetch_add(1);
                        return;
                    }
                    starts[r].push_back(start.value());
                }
                // Both have started every call before either ends one, or a late start would
                // find its chat free again.
                ready.fetch_add(1);
                while (ready.load() < 4) {
                    std::this_thread::yield();
                }
                for (int i = 0; i < kRaces; ++i) {
                    // Both threads end the same id, since each start answered the chat's running
                    // session.
                    auto end =
                        store.calls().end(starts[r][i].session.id, at(100 + i), user, "ended");
                    if (!end.ok()) {
                        failures[r] = end.error().detail;
                        return;
                    }
                    ends[r].push_back(end.value());
                }
            });
        }
    }
    // The jthreads joined when the block closed, so every vector is complete here; two empty
    // strings mean neither thread failed.
    ASSERT_EQ(failures, (std::vector<std::string>{"", ""}));
    for (int i = 0; i < kRaces; ++i) {
        // Different created flags mean exactly one start of each pair created the session.
        EXPECT_NE(starts[0][i].created, starts[1][i].created) << "chat " << i;
        EXPECT_EQ(starts[0][i].session.id, starts[1][i].session.id) << "chat " << i;
        // Exactly one of the two concurrent ends answers true.
        EXPECT_NE(ends[0][i], ends[1][i]) << "chat " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Store, CallConcurrencyContract,
                         testing::ValuesIn(shared_databases("zelta-calls")),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace zelta::db
