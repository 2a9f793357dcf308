#pragma once

#include <memory>
#include <string>

#include "common/result.h"
#include "db/connection.h"
#include "db/sqlite_call_repository.h"
#include "db/sqlite_chat_repository.h"
#include "db/sqlite_e2ee_repository.h"
#include "db/sqlite_message_repository.h"
#include "db/sqlite_session_repository.h"
#include "db/sqlite_user_repository.h"
#include "db/store.h"

namespace zelta::db {

// The Store on one SQLite connection, its schema migrated when opened.
class SqliteStore final : public Store {
public:
    // Opens (creating when missing) the database file and applies the service's migrations.
    [[nodiscard]] static Result<std::unique_ptr<SqliteStore>> open(const std::string& path);
    // A fresh, private in-memory database with the service's schema; for tests.
    [[nodiscard]] static Result<std::unique_ptr<SqliteStore>> open_in_memory();

    Result<std::unique_ptr<StoreTransaction>> begin(TxMode mode) override;
    UserRepository& users() override { return users_; }
    SessionRepository& sessions() override { return sessions_; }
    ChatRepository& chats() override { return chats_; }
    MessageRepository& messages() override { return messages_; }
    E2eeRepository& e2ee() override { return e2ee_; }
    CallRepository& calls() override { return calls_; }
    Result<void> ping() override;

    Connection& connection() { return *connection_; }

private:
    explicit SqliteStore(std::unique_ptr<Connection> connection);
    [[nodiscard]] static Result<std::unique_ptr<SqliteStore>> migrate(
        Result<std::unique_ptr<Connection>> opened);

    // The repositories hold references to the connection, so it is declared (built) first.
    const std::unique_ptr<Connection> connection_;
    SqliteUserRepository users_;
    SqliteSessionRepository sessions_;
    SqliteChatRepository chats_;
    SqliteMessageRepository messages_;
    SqliteE2eeRepository e2ee_;
    SqliteCallRepository calls_;
};

}  // namespace zelta::db
