#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/result.h"

namespace zelta::db {

// A call session runs from its creation until it ends, once and for good.
enum class CallStatus { Running, Ended };

// One call session of a chat. A chat has at most one running session at a time (a partial unique
// index on both backends); ended ones stay as its call history.
struct CallRecord {
    std::string id{};
    std::string chatId{};
    CallStatus status = CallStatus::Running;
    std::string createdBy{};  // the caller
    TimePoint createdAt{};
    std::optional<TimePoint> endedAt{};
    std::optional<std::string> endedBy{};    // who ended it; none when the service did
    std::optional<std::string> endReason{};  // see calls/call_rules.h for the values
};

// What start() found or made: the chat's running session, and whether this call created it.
struct CallStart {
    CallRecord session{};
    bool created = false;
};

// Someone who joined a session: in it while `leftAt` is empty. A user has one row per session;
// joining again clears `leftAt`.
struct CallParticipantRecord {
    std::string userId{};
    TimePoint joinedAt{};
    std::optional<TimePoint> leftAt{};
};

// A participant of a running session whose user has had no connection since the cutoff.
struct AbsentParticipant {
    std::string callId{};
    std::string userId{};
};

// Call sessions and their participants. Removing a chat removes its sessions, and a session's
// removal its participants (foreign keys).
class CallRepository {
public:
    virtual ~CallRepository() = default;

    // Stores `candidate` (status Running) as the chat's running session unless the chat has one
    // already: answers the running session either way, and whether it is the candidate. Of two
    // concurrent starts for one chat, on any connections, exactly one creates; both answer the
    // same session.
    [[nodiscard]] virtual Result<CallStart> start(const CallRecord& candidate) = 0;

    [[nodiscard]] virtual Result<std::optional<CallRecord>> find(std::string_view callId) = 0;
    // The chat's running session, when it has one.
    [[nodiscard]] virtual Result<std::optional<CallRecord>> running_in_chat(
        std::string_view chatId) = 0;

    // Ends the session if it is running, and marks everyone still in it as left at `at`. True
    // when this call ended it; false when it was ended already or does not exist, and then nothing
    // changes. Of concurrent ends exactly one answers true. Several writes: inside the caller's
    // transaction when one is open, else in one of its own.
    [[nodiscard]] virtual Result<bool> end(std::string_view callId, TimePoint at,
                                           std::optional<std::string_view> endedBy,
                                           std::string_view reason) = 0;

    // Everyone who ever joined the session, by user id.
    [[nodiscard]] virtual Result<std::vector<CallParticipantRecord>> participants(
        std::string_view callId) = 0;
    // The user is in the session from `at`, if it is running. True when they were not in it
    // (a first join, or a return after leaving); false when they were in it already or the
    // session is not running.
    [[nodiscard]] virtual Result<bool> join(std::string_view callId, std::string_view userId,
                                            TimePoint at) = 0;
    // The user left the session at `at`. True when they were in it.
    [[nodiscard]] virtual Result<bool> leave(std::string_view callId, std::string_view userId,
                                             TimePoint at) = 0;

    // Running sessions created at or before `createdUpTo` that fewer than two users ever joined,
    // the oldest first.
    [[nodiscard]] virtual Result<std::vector<CallRecord>> unanswered(TimePoint createdUpTo) = 0;
    // Running sessions that someone joined, that no one is in now, and whose last participant
    // left at or before `leftUpTo`.
    [[nodiscard]] virtual Result<std::vector<CallRecord>> deserted(TimePoint leftUpTo) = 0;
    // Participants of running sessions who joined at or before `cutoff` and whose user is
    // offline, last seen at or before `cutoff` (or has no account any more).
    [[nodiscard]] virtual Result<std::vector<AbsentParticipant>> absent_participants(
        TimePoint cutoff) = 0;
};

}  // namespace zelta::db
