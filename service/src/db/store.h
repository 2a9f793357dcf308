#pragma once

#include <memory>

#include "common/result.h"
#include "db/transaction.h"

namespace zelta::db {

class CallRepository;
class ChatRepository;
class E2eeRepository;
class MessageRepository;
class SessionRepository;
class UserRepository;

// A transaction on whichever backend a Store runs on. Rolls back on destruction unless commit()
// succeeded.
class StoreTransaction {
public:
    virtual ~StoreTransaction() = default;
    [[nodiscard]] virtual Result<void> commit() = 0;
};

// The one door handlers have to storage: repositories and transactions, with no SQL and no
// backend type in sight. Repository calls made while a transaction of this Store is open take
// part in it. One Store serves one thread at a time; a server gives each thread its own.
class Store {
public:
    virtual ~Store() = default;

    // TxMode::Immediate for read-modify-write, so that two writers never both read the old state.
    [[nodiscard]] virtual Result<std::unique_ptr<StoreTransaction>> begin(TxMode mode) = 0;

    virtual UserRepository& users() = 0;
    virtual SessionRepository& sessions() = 0;
    virtual ChatRepository& chats() = 0;
    virtual MessageRepository& messages() = 0;
    virtual E2eeRepository& e2ee() = 0;
    virtual CallRepository& calls() = 0;

    // Answers when the database does (a round trip, for health checks).
    [[nodiscard]] virtual Result<void> ping() = 0;

    // The connection is lost for good; a pool drops the Store instead of lending it again.
    virtual bool broken() const { return false; }
};

}  // namespace zelta::db
