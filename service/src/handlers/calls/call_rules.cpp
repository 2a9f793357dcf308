/*
 * The pure rules behind call sessions, working only on the records they are given: the sweep pace
 * from the timers, the id format, who is in a call now, whether it was ever answered, what a leave
 * does and when a missed report ends it.
 */
#include "handlers/calls/call_rules.h"

#include <algorithm>

namespace zelta::calls {

namespace {

constexpr std::size_t kMaxIdLength = 128;
constexpr auto kShortestSweep = std::chrono::milliseconds(50);
constexpr auto kLongestSweep = std::chrono::milliseconds(1000);

}  // namespace

// A quarter of the shorter timer, clamped; e.g. defaults 10000 and 45000 ms give 2500 ms, clamped
// to 1000; 400 and 1500 give 100; 1 and 1 give 0, clamped to 50.
std::chrono::milliseconds sweep_period(const CallTimers& timers) {
    const auto shorter = std::min(timers.grace, timers.unanswered);
    return std::clamp(shorter / 4, kShortestSweep, kLongestSweep);
}

// Checked byte by byte, so any non-ASCII byte, NUL, slash or percent fails.
bool valid_id(std::string_view id) {
    if (id.empty() || id.size() > kMaxIdLength) {
        return false;
    }
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

// Drops records that have left and those with an empty user id, then sorts and removes repeats, so
// a user with two open records appears once.
std::vector<std::string> current_participants(
    const std::vector<db::CallParticipantRecord>& participants) {
    std::vector<std::string> ids;
    for (const auto& participant : participants) {
        if (!participant.leftAt && !participant.userId.empty()) {
            ids.push_back(participant.userId);
        }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Counts distinct user ids over every record, including ones that have left, so a callee who
// joined and left still makes it answered.
bool answered(const std::vector<db::CallParticipantRecord>& participants) {
    std::vector<std::string_view> ids;
    for (const auto& participant : participants) {
        ids.push_back(participant.userId);
    }
    std::sort(ids.begin(), ids.end());
    return std::unique(ids.begin(), ids.end()) - ids.begin() >= 2;
}

// The hang-up test comes first, so a reason ends the session even when the leaver was not counted
// in.
LeaveOutcome leave_outcome(bool wasIn, std::size_t remaining, bool hungUp) {
    if (hungUp) {
        return LeaveOutcome::EndsSession;
    }
    if (!wasIn) {
        return LeaveOutcome::NotIn;
    }
    return remaining == 0 ? LeaveOutcome::Emptied : LeaveOutcome::Left;
}

// All three conditions must hold; a report from the caller, an ended session or an answered one
// changes nothing.
bool ends_as_missed(const db::CallRecord& session,
                    const std::vector<db::CallParticipantRecord>& participants,
                    std::string_view userId) {
    return session.status == db::CallStatus::Running && session.createdBy != userId &&
           !answered(participants);
}

}  // namespace zelta::calls
