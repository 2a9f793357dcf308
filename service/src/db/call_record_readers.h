/*
 * Turns rows of the call tables into CallRecord, CallParticipantRecord and AbsentParticipant
 * values, and maps CallStatus to its stored text. Each reader takes columns by position, in the
 * order the matching column macro lists them, so a query and its reader must agree on that order.
 * The readers are templates over RecordRow, so the row type of either backend works.
 */
#pragma once

#include <string>
#include <string_view>

#include "db/call_repository.h"
#include "db/record_readers.h"

// Rows of the call tables into records, for both backends (see db/record_readers.h).
namespace zelta::db {

inline constexpr std::string_view kCallRunning = "running";
inline constexpr std::string_view kCallEnded = "ended";

// A value outside the two enumerators falls through the switch and is stored as the ended text.
inline std::string_view call_status_text(CallStatus status) {
    switch (status) {
        case CallStatus::Running:
            return kCallRunning;
        case CallStatus::Ended:
            return kCallEnded;
    }
    return kCallEnded;
}

// For a query over `call_sessions s`.
#define ZELTA_CALL_COLUMNS                                                                  \
    "s.id, s.chat_id, s.status, s.created_by, s.created_at_ms, s.ended_at_ms, s.ended_by, " \
    "s.end_reason"

template <RecordRow Row>
CallRecord read_call(const Row& row) {
    CallRecord call;
    call.id = row.text(0);
    call.chatId = row.text(1);
    // Any status text other than the running one reads as Ended.
    call.status = row.text(2) == kCallRunning ? CallStatus::Running : CallStatus::Ended;
    call.createdBy = row.text(3);
    call.createdAt = from_unix_ms(row.int64(4));
    // A null end time leaves endedAt empty, as it is for a running session.
    if (const auto endedAt = row.optional_int64(5)) {
        call.endedAt = from_unix_ms(*endedAt);
    }
    call.endedBy = row.optional_text(6);
    call.endReason = row.optional_text(7);
    return call;
}

#define ZELTA_CALL_PARTICIPANT_COLUMNS "user_id, joined_at_ms, left_at_ms"

template <RecordRow Row>
CallParticipantRecord read_call_participant(const Row& row) {
    CallParticipantRecord participant;
    participant.userId = row.text(0);
    participant.joinedAt = from_unix_ms(row.int64(1));
    if (const auto leftAt = row.optional_int64(2)) {
        participant.leftAt = from_unix_ms(*leftAt);
    }
    return participant;
}

// Expects the call id in column 0 and the user id in column 1.
template <RecordRow Row>
AbsentParticipant read_absent_participant(const Row& row) {
    return AbsentParticipant{.callId = row.text(0), .userId = row.text(1)};
}

}  // namespace zelta::db
