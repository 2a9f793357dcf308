/*
 * Stores call sessions and their participants in SQLite through a borrowed Connection. start()
 * inserts a running session for a chat or answers the one already running there. end() closes a
 * session and stamps a leave time on everyone still in it, inside the caller's transaction or an
 * immediate one of its own. join() and leave() keep one participant row per call and user, with a
 * join time and a nullable leave time. unanswered(), deserted() and absent_participants() pick
 * running sessions or participants by time cutoffs, each in a fixed order so that repeated runs
 * list them the same way.
 */
#include "db/sqlite_call_repository.h"

#include <utility>

#include "db/call_record_readers.h"
#include "db/connection.h"
#include "db/rows.h"
#include "db/sqlite_row.h"

namespace zelta::db {

namespace {

// How often start() tries when the running session it met ends before it can be read.
constexpr int kStartAttempts = 3;

}  // namespace

// `created` is true only when this attempt's insert added a row; otherwise `session` is whichever
// session was already running. Example: attempt 0's insert is skipped, and the running session
// ends before the lookup, so the lookup finds none. Attempt 1's insert then succeeds and returns
// the candidate with `created` true. The loop gives up after kStartAttempts tries.
Result<CallStart> SqliteCallRepository::start(const CallRecord& candidate) {
    // The partial unique index on running sessions refuses a second one for the chat; the insert
    // then does nothing, and the one that is there is answered. Outside a transaction the running
    // one may end between the two statements: the chat is free then, and the candidate is tried
    // again.
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        // The statement is prepared afresh on every attempt. DO NOTHING covers any conflict, so a
        // refused insert is not an error; it only leaves the change count at zero.
        ZELTA_TRY_ASSIGN(auto insert, connection_.prepare("INSERT INTO call_sessions (id, chat_id, "
                                                          "status, created_by, created_at_ms) "
                                                          "VALUES (?, ?, 'running', ?, ?) "
                                                          "ON CONFLICT DO NOTHING"));
        insert.bind_all(candidate.id, candidate.chatId, candidate.createdBy,
                        to_unix_ms(candidate.createdAt));
        // The change count is read before the lookup, because `created` must describe this insert
        // and not the row that the lookup returns.
        ZELTA_TRY_ASSIGN(const bool created, changed_any(insert));
        ZELTA_TRY_ASSIGN(auto running, running_in_chat(candidate.chatId));
        if (running) {
            return CallStart{.session = std::move(*running), .created = created};
        }
    }
    // Reached only when every attempt ended with no running session in the chat after its insert.
    return internal_error("a call session was neither created nor found running");
}

Result<std::optional<CallRecord>> SqliteCallRepository::find(std::string_view callId) {
    return find_one(connection_,
                    "SELECT " ZELTA_CALL_COLUMNS " FROM call_sessions s WHERE s.id = ?", callId,
                    read_call<SqliteRow>);
}

// Matches on status 'running', so ended sessions of the chat are never returned.
Result<std::optional<CallRecord>> SqliteCallRepository::running_in_chat(std::string_view chatId) {
    return find_one(connection_,
                    "SELECT " ZELTA_CALL_COLUMNS
                    " FROM call_sessions s WHERE s.chat_id = ? AND s.status = 'running'",
                    chatId, read_call<SqliteRow>);
}

// The session update and the participant update must land together. With an outer transaction they
// commit or roll back with the caller's work; otherwise BEGIN IMMEDIATE takes the write lock
// before either update runs.
Result<bool> SqliteCallRepository::end(std::string_view callId, TimePoint at,
                                       std::optional<std::string_view> endedBy,
                                       std::string_view reason) {
    if (connection_.in_transaction()) {
        return write_end(callId, at, endedBy, reason);
    }
    ZELTA_TRY_ASSIGN(auto tx, connection_.begin_immediate());
    ZELTA_TRY_ASSIGN(const bool ended, write_end(callId, at, endedBy, reason));
    ZELTA_TRY(tx.commit());
    return ended;
}

// The `status = 'running'` guard makes ending idempotent: the first call returns true, and a
// second call for the same id returns false and leaves participants alone. An unknown id also
// returns false.
Result<bool> SqliteCallRepository::write_end(std::string_view callId, TimePoint at,
                                             std::optional<std::string_view> endedBy,
                                             std::string_view reason) {
    ZELTA_TRY_ASSIGN(auto update,
                     connection_.prepare("UPDATE call_sessions SET status = 'ended', "
                                         "ended_at_ms = ?, ended_by = ?, end_reason = ? "
                                         "WHERE id = ? AND status = 'running'"));
    update.bind_all(to_unix_ms(at), endedBy, reason, callId);
    ZELTA_TRY_ASSIGN(const bool ended, changed_any(update));
    if (!ended) {
        return false;
    }
    // Only participants still present (left_at_ms NULL) get the end time. Anyone who left earlier
    // keeps their own leave time.
    ZELTA_TRY_ASSIGN(auto leaveAll, connection_.prepare("UPDATE call_participants SET left_at_ms "
                                                        "= ? WHERE call_id = ? AND left_at_ms IS "
                                                        "NULL"));
    ZELTA_TRY(leaveAll.bind_all(to_unix_ms(at), callId).run());
    return true;
}

// Lists everyone who ever joined the call, including those who left, sorted by user_id.
Result<std::vector<CallParticipantRecord>> SqliteCallRepository::participants(
    std::string_view callId) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("SELECT " ZELTA_CALL_PARTICIPANT_COLUMNS
                                         " FROM call_participants WHERE call_id = ? "
                                         "ORDER BY user_id"));
    statement.bind(1, callId);
    return read_all(statement, read_call_participant<SqliteRow>);
}

// ?1..?3 are reused. If the call is unknown or not running, the SELECT yields no row, nothing is
// inserted and the result is false. The DO UPDATE's WHERE clause turns a repeated join of someone
// still present into no change, so that also returns false.
Result<bool> SqliteCallRepository::join(std::string_view callId, std::string_view userId,
                                        TimePoint at) {
    // A first join inserts; a return clears `left_at_ms`; one already in changes nothing.
    ZELTA_TRY_ASSIGN(
        auto statement,
        connection_.prepare(
            "INSERT INTO call_participants (call_id, user_id, joined_at_ms) "
            "SELECT ?1, ?2, ?3 WHERE EXISTS (SELECT 1 FROM call_sessions WHERE id = ?1 AND "
            "status = 'running') "
            "ON CONFLICT (call_id, user_id) DO UPDATE SET joined_at_ms = excluded.joined_at_ms, "
            "left_at_ms = NULL WHERE call_participants.left_at_ms IS NOT NULL"));
    statement.bind_all(callId, userId, to_unix_ms(at));
    return changed_any(statement);
}

// Returns false when the user has no row in the call or has already left. The session's status is
// not checked.
Result<bool> SqliteCallRepository::leave(std::string_view callId, std::string_view userId,
                                         TimePoint at) {
    ZELTA_TRY_ASSIGN(
        auto statement,
        connection_.prepare("UPDATE call_participants SET left_at_ms = ? "
                            "WHERE call_id = ? AND user_id = ? AND left_at_ms IS NULL"));
    statement.bind_all(to_unix_ms(at), callId, userId);
    return changed_any(statement);
}

// The count includes participants who have since left. Example: one user joined and left, and no
// one else came; the count is 1, so a running call created at or before the cutoff is listed.
Result<std::vector<CallRecord>> SqliteCallRepository::unanswered(TimePoint createdUpTo) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("SELECT " ZELTA_CALL_COLUMNS
                                         " FROM call_sessions s WHERE s.status = 'running' AND "
                                         "s.created_at_ms <= ? AND (SELECT COUNT(*) FROM "
                                         "call_participants p WHERE p.call_id = s.id) < 2 "
                                         "ORDER BY s.created_at_ms, s.id"));
    statement.bind(1, to_unix_ms(createdUpTo));
    return read_all(statement, read_call<SqliteRow>);
}

// A session needs at least one participant row, and every participant must have left at or before
// the cutoff. Example: with leftUpTo 1000, leave times 900 and 950 qualify; one participant still
// in, or one leave time of 1100, excludes the session.
Result<std::vector<CallRecord>> SqliteCallRepository::deserted(TimePoint leftUpTo) {
    ZELTA_TRY_ASSIGN(auto statement,
                     connection_.prepare("SELECT " ZELTA_CALL_COLUMNS
                                         " FROM call_sessions s WHERE s.status = 'running' AND "
                                         "EXISTS (SELECT 1 FROM call_participants p WHERE "
                                         "p.call_id = s.id) AND NOT EXISTS (SELECT 1 FROM "
                                         "call_participants p WHERE p.call_id = s.id AND "
                                         "(p.left_at_ms IS NULL OR p.left_at_ms > ?)) "
                                         "ORDER BY s.created_at_ms, s.id"));
    statement.bind(1, to_unix_ms(leftUpTo));
    return read_all(statement, read_call<SqliteRow>);
}

// Lists participants still in a running call who joined at or before the cutoff. The user row is
// either missing, or not 'online' and last seen at or before the cutoff; a NULL last_seen_ms
// counts as 0, so it always passes.
Result<std::vector<AbsentParticipant>> SqliteCallRepository::absent_participants(TimePoint cutoff) {
    ZELTA_TRY_ASSIGN(
        auto statement,
        connection_.prepare("SELECT p.call_id, p.user_id FROM call_participants p "
                            "JOIN call_sessions s ON s.id = p.call_id "
                            "LEFT JOIN users u ON u.id = p.user_id "
                            "WHERE s.status = 'running' AND p.left_at_ms IS NULL AND "
                            "p.joined_at_ms <= ?1 AND (u.id IS NULL OR (u.status <> 'online' AND "
                            "COALESCE(u.last_seen_ms, 0) <= ?1)) "
                            "ORDER BY p.call_id, p.user_id"));
    statement.bind(1, to_unix_ms(cutoff));
    return read_all(statement, read_absent_participant<SqliteRow>);
}

}  // namespace zelta::db
