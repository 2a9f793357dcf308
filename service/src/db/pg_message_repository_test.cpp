#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "db/chat_repository.h"
#include "db/message_repository.h"
#include "db/pg_store.h"
#include "db/pg_test_support.h"

namespace zelta::db {
namespace {

MessageRecord text_message(const std::string& id) {
    const auto now = from_unix_ms(1'700'000'000'000);
    return MessageRecord{.id = id,
                         .chatId = "c",
                         .userId = "u1",
                         .content = id,
                         .type = "text",
                         .metadata = "{}",
                         .createdAt = now,
                         .updatedAt = now};
}

// Clients fetch what follows the last seq they hold, so a seq must never become visible after a
// larger one. Two writers on their own connections: while the first one's message is
// uncommitted, the second one's, inserted later, must stay unseen too.
TEST(PgMessageOrder, NoMessageIsSeenBeforeOneInsertedEarlier) {
    const auto conninfo = pgtest::test_postgres();
    if (!conninfo) {
        GTEST_SKIP() << pgtest::no_test_postgres();
    }
    const auto scoped = pgtest::fresh_test_schema(*conninfo);
    ASSERT_TRUE(scoped.ok()) << scoped.error().detail;
    std::vector<std::unique_ptr<PgStore>> stores;
    for (int i = 0; i < 3; ++i) {
        auto opened = PgStore::open(scoped.value());
        ASSERT_TRUE(opened.ok()) << opened.error().detail;
        stores.push_back(std::move(opened).value());
    }
    PgStore& first = *stores[0];
    PgStore& second = *stores[1];
    PgStore& reader = *stores[2];
    ASSERT_TRUE(first.chats()
                    .insert({.id = "c",
                             .type = ChatType::Group,
                             .creatorId = "u1",
                             .createdAt = from_unix_ms(0),
                             .updatedAt = from_unix_ms(0)},
                            std::nullopt)
                    .ok());
    const auto seen = [&] {
        const auto page = reader.messages().page({.chatId = "c"});
        EXPECT_TRUE(page.ok()) << page.error().detail;
        std::vector<std::string> ids;
        if (page.ok()) {
            for (const auto& message : page.value().messages) {
                ids.push_back(message.id);
            }
        }
        return ids;
    };

    std::atomic<bool> secondDone{false};
    Result<void> secondInserted;
    // Declared before `tx`, so that on an early return the transaction ends (letting the second
    // writer through) before the thread is joined.
    std::jthread secondWriter;
    // A plain transaction: the insert itself has to take the writer lock.
    auto tx = first.begin(TxMode::Deferred);
    ASSERT_TRUE(tx.ok()) << tx.error().detail;
    ASSERT_TRUE(first.messages().insert(text_message("early")).ok());
    secondWriter = std::jthread([&] {
        secondInserted = second.messages().insert(text_message("late"));
        secondDone = true;
    });
    // Long enough for an unhindered insert to commit; a correct one waits however long this is.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(secondDone);
    EXPECT_EQ(seen(), std::vector<std::string>{});

    ASSERT_TRUE(tx.value()->commit().ok());
    secondWriter.join();
    EXPECT_TRUE(secondInserted.ok()) << secondInserted.error().detail;
    EXPECT_EQ(seen(), (std::vector<std::string>{"early", "late"}));
}

}  // namespace
}  // namespace zelta::db
