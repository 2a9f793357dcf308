/*
 * Tests the call rules on hand-built records: helpers make an open or a left participant and a
 * running session, and each test lists inputs with their expected verdicts, covering duplicates,
 * empty ids, records that have left and the clamp bounds of the sweep period.
 */
#include "handlers/calls/call_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelta::calls {
namespace {

using namespace std::chrono_literals;

// A participant still in the call: leftAt is unset.
db::CallParticipantRecord in(std::string userId) {
    return {.userId = std::move(userId), .joinedAt = from_unix_ms(1), .leftAt = std::nullopt};
}

// A participant who has left, with leftAt after joinedAt.
db::CallParticipantRecord left(std::string userId) {
    return {.userId = std::move(userId), .joinedAt = from_unix_ms(1), .leftAt = from_unix_ms(2)};
}

// A running session created by the given user; other fields keep their defaults.
db::CallRecord running(std::string createdBy) {
    return {.id = "k1",
            .chatId = "c1",
            .status = db::CallStatus::Running,
            .createdBy = std::move(createdBy)};
}

// The repeat of "b", the left "c" and the empty id must all vanish, and the order must be
// ascending.
TEST(CallRules, CurrentParticipantsAreThoseStillInAscendingEachOnce) {
    EXPECT_EQ(current_participants({in("b"), left("c"), in("a"), in("b"), in("")}),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(current_participants({left("a")}), std::vector<std::string>{});
    EXPECT_EQ(current_participants({}), std::vector<std::string>{});
}

// One user joining and leaving counts once, so not answered; users who have left still count
// toward the two needed.
TEST(CallRules, ACallIsAnsweredOnceASecondUserEverJoined) {
    EXPECT_FALSE(answered({}));
    EXPECT_FALSE(answered({in("a")}));
    EXPECT_FALSE(answered({in("a"), left("a")}));
    EXPECT_TRUE(answered({in("a"), left("b")}));
    EXPECT_TRUE(answered({left("a"), left("b")}));
}

// The last row shows that a reason ends the session even with wasIn false.
TEST(CallRules, WhatALeaveDoesToARunningSession) {
    const struct {
        const char* name;
        bool wasIn;
        std::size_t remaining;
        bool hungUp;
        LeaveOutcome outcome;
    } cases[] = {
        {"a stranger leaving changes nothing", false, 1, false, LeaveOutcome::NotIn},
        {"a second leave changes nothing", false, 0, false, LeaveOutcome::NotIn},
        {"one of two leaves", true, 1, false, LeaveOutcome::Left},
        {"the last one leaves: the grace decides", true, 0, false, LeaveOutcome::Emptied},
        {"a hang-up ends it for everyone", true, 1, true, LeaveOutcome::EndsSession},
        {"the time limit ends it even from one not counted in", false, 2, true,
         LeaveOutcome::EndsSession},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(leave_outcome(c.wasIn, c.remaining, c.hungUp), c.outcome) << c.name;
    }
}

// Empty participants still count as unanswered, so a callee's report ends the session.
TEST(CallRules, OnlyAnUnansweredRunningCallReportedByACalleeEndsAsMissed) {
    EXPECT_TRUE(ends_as_missed(running("alice"), {in("alice")}, "bob"));
    EXPECT_TRUE(ends_as_missed(running("alice"), {}, "bob"));
    EXPECT_FALSE(ends_as_missed(running("alice"), {in("alice")}, "alice")) << "the caller";
    EXPECT_FALSE(ends_as_missed(running("alice"), {in("alice"), left("bob")}, "bob")) << "answered";
    auto ended = running("alice");
    ended.status = db::CallStatus::Ended;
    EXPECT_FALSE(ends_as_missed(ended, {in("alice")}, "bob")) << "ended";
}

// A UUID-shaped id passes; 128 characters pass and 129 fail; space, slash, percent, an embedded
// NUL and a non-ASCII letter fail.
TEST(CallRules, IdsAreShortTokensOfSafeCharacters) {
    EXPECT_TRUE(valid_id("0f8e2c1a-1b2c-4d5e-8f90-123456789abc"));
    EXPECT_TRUE(valid_id("A_z-9"));
    EXPECT_TRUE(valid_id(std::string(128, 'a')));
    EXPECT_FALSE(valid_id(""));
    EXPECT_FALSE(valid_id(std::string(129, 'a')));
    EXPECT_FALSE(valid_id("a b"));
    EXPECT_FALSE(valid_id("a/b"));
    EXPECT_FALSE(valid_id("%2e%2e"));
    EXPECT_FALSE(valid_id(std::string("a\0b", 3)));
    EXPECT_FALSE(valid_id("é"));
}

// Defaults give 2500 ms, clamped to 1000; 400 ms divided by 4 gives 100; 1 ms divided by 4 gives
// 0, clamped to 50.
TEST(CallRules, TheTimersAreLookedAtOftenEnoughButNotTooOften) {
    EXPECT_EQ(sweep_period({.grace = 10'000ms, .unanswered = 45'000ms}), 1000ms);
    EXPECT_EQ(sweep_period({.grace = 400ms, .unanswered = 1500ms}), 100ms);
    EXPECT_EQ(sweep_period({.grace = 1ms, .unanswered = 1ms}), 50ms);
}

}  // namespace
}  // namespace zelta::calls
