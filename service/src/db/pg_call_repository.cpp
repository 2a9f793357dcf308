/*
 * Keeps call sessions and their participants in PostgreSQL's call_sessions and call_participants
 * tables through the referenced PgConnection, one statement per method except start, which loops,
 * and end, which makes two updates inside with_writer_lock. In most methods an id that
 * names_nothing rejects short-circuits to an empty or false answer with no query; start reports it
 * as an error. Writes report success by the row count from changed(), and reads turn rows into
 * records with the shared readers. start and end lean on READ COMMITTED so that racing callers
 * settle on one winner.
 */
#include "db/pg_call_repository.h"

#include <utility>

#include "db/call_record_readers.h"
#include "db/pg_connection.h"
#include "db/pg_rows.h"

// The same statements as on SQLite, in PostgreSQL's terms.

namespace zelta::db {

namespace {

// How often start() tries when the running session it met ends before it can be read.
constexpr int kStartAttempts = 3;

}  // namespace

// Inserts the candidate as running, then reads the chat's running session, whoever made it;
// created is true only when this call's insert added a row. Example: two callers race for one
// chat; the first inserts, the second's insert changes 0 rows, and both return the first's
// session, with created true and false.
Result<CallStart> PgCallRepository::start(const CallRecord& candidate) {
    if (names_nothing(candidate.id, candidate.chatId, candidate.createdBy)) {
        return internal_error("a call session's ids cannot hold a NUL character");
    }
    // Under READ COMMITTED an insert that meets another transaction's uncommitted running session
    // for the chat (the partial unique index) waits for it: committed, the insert does nothing and
    // the next statement, with a snapshot of its own, reads the winner. Outside a transaction the
    // winner may end between the two statements: the chat is free then, and the candidate is
    // tried again.
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        // ON CONFLICT names no target, so a clash on any unique constraint, not only the
        // running-session index, leaves changed() at 0.
        ZELTA_TRY_ASSIGN(const auto inserted,
                         connection_.query("INSERT INTO call_sessions (id, chat_id, status, "
                                           "created_by, created_at_ms) VALUES ($1, $2, 'running', "
                                           "$3, $4) ON CONFLICT DO NOTHING",
                                           candidate.id, candidate.chatId, candidate.createdBy,
                                           to_unix_ms(candidate.createdAt)));
        ZELTA_TRY_ASSIGN(auto running, running_in_chat(candidate.chatId));
        if (running) {
            return CallStart{.session = std::move(*running), .created = inserted.changed() > 0};
        }
    }
    // Reached only when all three rounds found no running session for the chat.
    return internal_error("a call session was neither created nor found running");
}

Result<std::optional<CallRecord>> PgCallRepository::find(std::string_view callId) {
    if (names_nothing(callId)) {
        return std::optional<CallRecord>();
    }
    ZELTA_TRY_ASSIGN(const auto result, connection_.query("SELECT " ZELTA_CALL_COLUMNS
                                                          " FROM call_sessions s WHERE s.id = $1",
                                                          callId));
    return read_first(result, read_call<PgRow>);
}

// Only the first row is read; the partial unique index on running sessions described in start
// allows at most one per chat.
Result<std::optional<CallRecord>> PgCallRepository::running_in_chat(std::string_view chatId) {
    if (names_nothing(chatId)) {
        return std::optional<CallRecord>();
    }
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("SELECT " ZELTA_CALL_COLUMNS
                                       " FROM call_sessions s WHERE s.chat_id = $1 AND "
                                       "s.status = 'running'",
                                       chatId));
    return read_first(result, read_call<PgRow>);
}

// True only for the caller whose update moved the session from running to ended; that caller alone
// then closes the open participations at the same time. An endedBy that names_nothing rejects
// answers false with no query.
Result<bool> PgCallRepository::end(std::string_view callId, TimePoint at,
                                   std::optional<std::string_view> endedBy,
                                   std::string_view reason) {
    if (names_nothing(callId) || (endedBy && names_nothing(*endedBy))) {
        return false;
    }
    // Under READ COMMITTED a second UPDATE of the row waits for the first to commit and then
    // re-checks `status = 'running'`, so only one ender changes it.
    return with_writer_lock(connection_, [&]() -> Result<bool> {
        ZELTA_TRY_ASSIGN(const auto ended,
                         connection_.query("UPDATE call_sessions SET status = 'ended', "
                                           "ended_at_ms = $1, ended_by = $2, end_reason = $3 "
                                           "WHERE id = $4 AND status = 'running'",
                                           to_unix_ms(at), endedBy, reason, callId));
        // Zero rows: the session is unknown or already ended, and its participants are left as
        // they are.
        if (ended.changed() == 0) {
            return false;
        }
        // Only rows still open get the end time; anyone who left earlier keeps their own
        // left_at_ms.
        ZELTA_TRY(
            connection_.query("UPDATE call_participants SET left_at_ms = $1 "
                              "WHERE call_id = $2 AND left_at_ms IS NULL",
                              to_unix_ms(at), callId));
        return true;
    });
}

// Ordered by user_id byte by byte through COLLATE "C", whatever the database locale.
Result<std::vector<CallParticipantRecord>> PgCallRepository::participants(std::string_view callId) {
    if (names_nothing(callId)) {
        return std::vector<CallParticipantRecord>();
    }
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("SELECT " ZELTA_CALL_PARTICIPANT_COLUMNS
                                       " FROM call_participants WHERE call_id = $1 "
                                       "ORDER BY user_id COLLATE \"C\"",
                                       callId));
    return read_all(result, read_call_participant<PgRow>);
}

// Adds the user only while the session is running; an existing row is updated only if it had left,
// taking the new join time and clearing left_at_ms. Example: join gives true, a second join while
// present gives false because the DO UPDATE's WHERE skips the row, and leave then join gives true
// again. The casts fix the types of parameters used in both the select list and the subquery.
Result<bool> PgCallRepository::join(std::string_view callId, std::string_view userId,
                                    TimePoint at) {
    if (names_nothing(callId, userId)) {
        return false;
    }
    ZELTA_TRY_ASSIGN(
        const auto result,
        connection_.query(
            "INSERT INTO call_participants (call_id, user_id, joined_at_ms) "
            "SELECT $1::text, $2::text, $3::bigint WHERE EXISTS (SELECT 1 FROM call_sessions "
            "WHERE id = $1::text AND status = 'running') "
            "ON CONFLICT (call_id, user_id) DO UPDATE SET joined_at_ms = excluded.joined_at_ms, "
            "left_at_ms = NULL WHERE call_participants.left_at_ms IS NOT NULL",
            callId, userId, to_unix_ms(at)));
    return result.changed() > 0;
}

// False when the user has no open participation, including a second leave in a row.
Result<bool> PgCallRepository::leave(std::string_view callId, std::string_view userId,
                                     TimePoint at) {
    if (names_nothing(callId, userId)) {
        return false;
    }
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("UPDATE call_participants SET left_at_ms = $1 "
                                       "WHERE call_id = $2 AND user_id = $3 AND left_at_ms IS NULL",
                                       to_unix_ms(at), callId, userId));
    return result.changed() > 0;
}

// Running sessions created at or before the cutoff with fewer than two participant rows; rows of
// users who left still count. Example: A joined and left and nobody else came: count 1, listed.
Result<std::vector<CallRecord>> PgCallRepository::unanswered(TimePoint createdUpTo) {
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("SELECT " ZELTA_CALL_COLUMNS
                                       " FROM call_sessions s WHERE s.status = 'running' AND "
                                       "s.created_at_ms <= $1 AND (SELECT COUNT(*) FROM "
                                       "call_participants p WHERE p.call_id = s.id) < 2 "
                                       "ORDER BY s.created_at_ms, s.id COLLATE \"C\"",
                                       to_unix_ms(createdUpTo)));
    return read_all(result, read_call<PgRow>);
}

// Running sessions with at least one participant row where every participant left at or before the
// cutoff. Example: A left at 100, B at 150; with cutoff 120 B's row keeps it out, with cutoff 150
// it is listed.
Result<std::vector<CallRecord>> PgCallRepository::deserted(TimePoint leftUpTo) {
    ZELTA_TRY_ASSIGN(const auto result,
                     connection_.query("SELECT " ZELTA_CALL_COLUMNS
                                       " FROM call_sessions s WHERE s.status = 'running' AND "
                                       "EXISTS (SELECT 1 FROM call_participants p WHERE "
                                       "p.call_id = s.id) AND NOT EXISTS (SELECT 1 FROM "
                                       "call_participants p WHERE p.call_id = s.id AND "
                                       "(p.left_at_ms IS NULL OR p.left_at_ms > $1)) "
                                       "ORDER BY s.created_at_ms, s.id COLLATE \"C\"",
                                       to_unix_ms(leftUpTo)));
    return read_all(result, read_call<PgRow>);
}

// Open participations in running sessions, joined by the cutoff, whose user row is missing or not
// online and last seen at or before the cutoff; a NULL last_seen_ms counts as 0, so it always
// passes the time test.
Result<std::vector<AbsentParticipant>> PgCallRepository::absent_participants(TimePoint cutoff) {
    ZELTA_TRY_ASSIGN(
        const auto result,
        connection_.query("SELECT p.call_id, p.user_id FROM call_participants p "
                          "JOIN call_sessions s ON s.id = p.call_id "
                          "LEFT JOIN users u ON u.id = p.user_id "
                          "WHERE s.status = 'running' AND p.left_at_ms IS NULL AND "
                          "p.joined_at_ms <= $1 AND (u.id IS NULL OR (u.status <> 'online' AND "
                          "COALESCE(u.last_seen_ms, 0) <= $1)) "
                          "ORDER BY p.call_id COLLATE \"C\", p.user_id COLLATE \"C\"",
                          to_unix_ms(cutoff)));
    return read_all(result, read_absent_participant<PgRow>);
}

}  // namespace zelta::db
