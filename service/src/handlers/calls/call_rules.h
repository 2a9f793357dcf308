#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "db/call_repository.h"

// The pure rules of call sessions: who is in a call, when it counts as answered, what a leave
// does to it and how often the timers are looked at. No storage, no clock.
namespace zelta::calls {

// Why a session ended, as stored and sent in `endReason`.
namespace end_reasons {
inline constexpr std::string_view kEnded = "ended";            // POST /calls/{id}/end
inline constexpr std::string_view kHungUp = "hung_up";         // "call:leave" with a reason
inline constexpr std::string_view kAllLeft = "all_left";       // its last participant left
inline constexpr std::string_view kMissed = "missed";          // "call:missed" from a callee
inline constexpr std::string_view kUnanswered = "unanswered";  // no second participant in time
}  // namespace end_reasons

// The service's timers of calls.
struct CallTimers {
    // How long a participant whose last connection closed stays in the call, so that a
    // reconnect keeps it.
    std::chrono::milliseconds grace{10'000};
    // How long a session waits for a second participant before it ends as missed.
    std::chrono::milliseconds unanswered{45'000};
};

// How often the timers are looked at: a quarter of the shorter one, from 50 ms to 1 s.
std::chrono::milliseconds sweep_period(const CallTimers& timers);

// Record ids in paths and payloads: 1 to 128 characters of A-Z, a-z, 0-9, - and _.
bool valid_id(std::string_view id);

// The users in the session now, ascending, each once.
std::vector<std::string> current_participants(
    const std::vector<db::CallParticipantRecord>& participants);

// Whether a second user ever joined: a session that was answered is never missed.
bool answered(const std::vector<db::CallParticipantRecord>& participants);

// What a participant's leaving does to a running session.
enum class LeaveOutcome {
    NotIn,        // they were not in it: nothing changes, nothing is announced
    Left,         // they left; others are still in it
    Emptied,      // they were the last one in it: it ends unless someone joins within the grace
    EndsSession,  // they hung up: the session ends now, for everyone
};
// `wasIn`: they were a participant; `remaining`: how many are in it after them; `hungUp`: the
// leave carried a reason (the media session ended: a hang-up, the client's time limit), which
// ends the call for everyone as a hang-up does. The last one out does not end it at once: a
// client's call view lets go and takes the call again when it is mounted anew (a reconnect, a
// React development remount), and the call must survive that.
LeaveOutcome leave_outcome(bool wasIn, std::size_t remaining, bool hungUp);

// Whether a "call:missed" from `userId` ends the session: a running session nobody answered,
// reported by someone other than its caller.
bool ends_as_missed(const db::CallRecord& session,
                    const std::vector<db::CallParticipantRecord>& participants,
                    std::string_view userId);

}  // namespace zelta::calls
