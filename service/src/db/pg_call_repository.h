/*
 * Declares the PostgreSQL-backed CallRepository defined in pg_call_repository.cpp; PgConnection is
 * only forward-declared, since the class holds nothing but a reference to it.
 */
#pragma once

#include "db/call_repository.h"

namespace zelta::db {

class PgConnection;

class PgCallRepository final : public CallRepository {
public:
    explicit PgCallRepository(PgConnection& connection) : connection_(connection) {}

    Result<CallStart> start(const CallRecord& candidate) override;
    Result<std::optional<CallRecord>> find(std::string_view callId) override;
    Result<std::optional<CallRecord>> running_in_chat(std::string_view chatId) override;
    Result<bool> end(std::string_view callId, TimePoint at, std::optional<std::string_view> endedBy,
                     std::string_view reason) override;
    Result<std::vector<CallParticipantRecord>> participants(std::string_view callId) override;
    Result<bool> join(std::string_view callId, std::string_view userId, TimePoint at) override;
    Result<bool> leave(std::string_view callId, std::string_view userId, TimePoint at) override;
    Result<std::vector<CallRecord>> unanswered(TimePoint createdUpTo) override;
    Result<std::vector<CallRecord>> deserted(TimePoint leftUpTo) override;
    Result<std::vector<AbsentParticipant>> absent_participants(TimePoint cutoff) override;

private:
    // Not owned: the connection must outlive the repository, and every call shares its transaction
    // state.
    PgConnection& connection_;
};

}  // namespace zelta::db
