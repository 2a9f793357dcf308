#pragma once

#include <memory>
#include <string>

#include "common/result.h"
#include "db/pg_call_repository.h"
#include "db/pg_chat_repository.h"
#include "db/pg_connection.h"
#include "db/pg_e2ee_repository.h"
#include "db/pg_message_repository.h"
#include "db/pg_session_repository.h"
#include "db/pg_user_repository.h"
#include "db/store.h"

namespace zelta::db {

// The Store on one PostgreSQL connection, its schema migrated when opened.
class PgStore final : public Store {
public:
    // Connects with `conninfo` (a postgresql:// URL or libpq key=value string) and applies the
    // service's migrations.
    [[nodiscard]] static Result<std::unique_ptr<PgStore>> open(const std::string& conninfo);

    Result<std::unique_ptr<StoreTransaction>> begin(TxMode mode) override;
    UserRepository& users() override { return users_; }
    SessionRepository& sessions() override { return sessions_; }
    ChatRepository& chats() override { return chats_; }
    MessageRepository& messages() override { return messages_; }
    E2eeRepository& e2ee() override { return e2ee_; }
    CallRepository& calls() override { return calls_; }
    Result<void> ping() override { return connection_->ping(); }
    bool broken() const override { return connection_->broken(); }

    PgConnection& connection() { return *connection_; }

private:
    explicit PgStore(std::unique_ptr<PgConnection> connection);

    // The repositories hold references to the connection, so it is declared (built) first.
    const std::unique_ptr<PgConnection> connection_;
    PgUserRepository users_;
    PgSessionRepository sessions_;
    PgChatRepository chats_;
    PgMessageRepository messages_;
    PgE2eeRepository e2ee_;
    PgCallRepository calls_;
};

}  // namespace zelta::db
