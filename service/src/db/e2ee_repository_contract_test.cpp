/*
 * Contract tests, run once per store backend, cover device registration, key bundles and one-time
 * prekey consumption, the chat encryption switch and encrypted message edits. A fixture gives each
 * test a fresh store with two users. Its helpers unwrap results with expectations and turn bundles
 * into single lines that compare easily. A second suite opens two stores on one shared database
 * and races two threads over the same keys and chats, checking that each race has exactly one
 * winner.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db/chat_repository.h"
#include "db/e2ee_repository.h"
#include "db/message_repository.h"
#include "db/pg_store.h"
#include "db/shared_stores_test_support.h"
#include "db/sqlite_store.h"
#include "db/store_backends.h"
#include "db/user_repository.h"

namespace zelta::db {
namespace {

// Tests give times as plain milliseconds, and contract_time turns them into the TimePoints the
// records hold, so expectations such as at(20) compare equal.
TimePoint at(std::int64_t ms) { return contract_time(ms); }

// A device of `userId` as a client registers it; its identity key text names the device and a
// generation, so that a registration can be told from the one before.
DeviceRecord device(const std::string& userId, const std::string& deviceId, std::int64_t ms,
                    const std::string& generation = "1") {
    // The generation goes into the platform, the identity key and the signed prekey, so a bundle
    // shows which registration it came from. The signed prekey id is always 1.
    return DeviceRecord{.userId = userId,
                        .deviceId = deviceId,
                        .platform = "platform-" + generation,
                        .identityKey = "identity-" + deviceId + "-" + generation,
                        .signedPreKey = {.keyId = 1,
                                         .key = "signed-" + deviceId + "-" + generation,
                                         .signature = "mvp-unsigned"},
                        .registeredAt = at(ms)};
}

// Keys keep the order given, so a test can pass unsorted ids such as {3, 1, 2} and show that
// bundles pick the lowest id, not the first one inserted.
std::vector<OneTimePreKeyRecord> prekeys(std::initializer_list<std::int64_t> ids,
                                         const std::string& prefix = "k") {
    std::vector<OneTimePreKeyRecord> keys;
    for (const auto id : ids) {
        keys.push_back({.keyId = id, .key = prefix + std::to_string(id)});
    }
    return keys;
}

// A bundle in one comparable line: "device identity prekey" ("-" when none is left).
std::string line(const KeyBundle& bundle) {
    // Example: device "old" of generation "1" with key 1 still unused gives "old identity-old-1
    // 1=k1".
    return bundle.device.deviceId + " " + bundle.device.identityKey + " " +
           (bundle.oneTimePreKey
                ? std::to_string(bundle.oneTimePreKey->keyId) + "=" + bundle.oneTimePreKey->key
                : "-");
}

// A fresh store of the backend under test with users "u1" and "u2".
class E2eeRepositoryContract : public StoreContractTest {
protected:
    // Devices refer to their user, so the users must exist first. Setup stops early when the base
    // fixture failed fatally or skipped this backend.
    void SetUp() override {
        StoreContractTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        for (const std::string id : {"u1", "u2"}) {
            add_user(id);
        }
    }

    void add_user(const std::string& id) {
        ASSERT_TRUE(store()
                        .users()
                        .insert({.id = id,
                                 .email = id + "@example.com",
                                 .username = id,
                                 .passwordHash = "x",
                                 .createdAt = at(0)})
                        .ok());
    }

    E2eeRepository& e2ee() { return store().e2ee(); }

    // On failure the ASSERT leaves only this helper. The test carries on, and its later
    // expectations fail as well.
    void registered(const DeviceRecord& record, const std::vector<OneTimePreKeyRecord>& keys) {
        const auto done = e2ee().register_device(record, keys);
        ASSERT_TRUE(done.ok()) << done.error().detail;
    }

    // When the query fails, the error is recorded and an empty list comes back, so value() is
    // never called on a failed result.
    std::vector<std::string> bundles(const std::string& userId) {
        const auto found = e2ee().bundles(userId);
        EXPECT_TRUE(found.ok()) << found.error().detail;
        std::vector<std::string> lines;
        if (found.ok()) {
            for (const auto& bundle : found.value()) {
                lines.push_back(line(bundle));
            }
        }
        return lines;
    }

    // Every consumption is stamped at 500 ms. An error is recorded and counts as false, so a
    // failing backend cannot pass a step that expects true.
    bool consume(const std::string& userId, const std::string& deviceId, std::int64_t keyId) {
        const auto consumed = e2ee().consume_prekey(userId, deviceId, keyId, at(500));
        EXPECT_TRUE(consumed.ok()) << consumed.error().detail;
        return consumed.ok() && consumed.value();
    }
};

// "new" and "bare" both register at 20 ms, and "new" comes first, so registration order breaks the
// tie. "old" got keys {3, 1, 2} and hands out 1, the lowest. "bare" has no keys and shows "-". An
// unknown user gives an empty list, not an error.
TEST_P(E2eeRepositoryContract, BundlesListTheNewestRegistrationFirstWithItsLowestUnusedPreKey) {
    registered(device("u1", "old", 10), prekeys({3, 1, 2}));
    registered(device("u1", "bare", 20), {});
    // Registered in the same millisecond as "bare": registration order still decides.
    registered(device("u1", "new", 20), prekeys({9}));
    registered(device("u2", "theirs", 30), prekeys({1}));

    EXPECT_EQ(bundles("u1"),
              (std::vector<std::string>{"new identity-new-1 9=k9", "bare identity-bare-1 -",
                                        "old identity-old-1 1=k1"}));
    EXPECT_EQ(bundles("u2"), std::vector<std::string>{"theirs identity-theirs-1 1=k1"});
    EXPECT_EQ(bundles("nobody"), std::vector<std::string>{});

    // Handing a key out does not use it up.
    EXPECT_EQ(bundles("u1").back(), "old identity-old-1 1=k1");
    // The full records check fields the line format leaves out: the newest device's platform,
    // signed prekey, signature and registration time.
    const auto full = e2ee().bundles("u1").value();
    ASSERT_EQ(full.size(), 3u);
    EXPECT_EQ(full[0].device.platform, "platform-1");
    EXPECT_EQ(full[0].device.signedPreKey.key, "signed-new-1");
    EXPECT_EQ(full[0].device.signedPreKey.signature, "mvp-unsigned");
    EXPECT_EQ(full[0].device.registeredAt, at(20));
}

// A device that lost its identity registers again under the same id: new messages must go to
// the new key, so it comes first, and keys of the old identity are gone.
TEST_P(E2eeRepositoryContract, RegisteringAgainMovesTheDeviceFirstAndReplacesItsKeys) {
    registered(device("u1", "laptop", 10), prekeys({1, 2}));
    registered(device("u1", "phone", 20), prekeys({1}));
    // Laptop registers again at 30 ms with generation 2 and only key 5. It moves ahead of phone
    // (20 ms), and its old keys 1 and 2 no longer exist, which the failed consumes below confirm.
    registered(device("u1", "laptop", 30, "2"), prekeys({5}, "fresh"));

    EXPECT_EQ(bundles("u1"), (std::vector<std::string>{"laptop identity-laptop-2 5=fresh5",
                                                       "phone identity-phone-1 1=k1"}));
    const auto laptop = e2ee().bundles("u1").value().front().device;
    EXPECT_EQ(laptop.platform, "platform-2");
    EXPECT_EQ(laptop.signedPreKey.key, "signed-laptop-2");
    EXPECT_EQ(laptop.registeredAt, at(30));
    EXPECT_FALSE(consume("u1", "laptop", 1));
    EXPECT_FALSE(consume("u1", "laptop", 2));

    // Phone registering again with no keys moves it first and leaves it with no one-time prekey,
    // shown as "-".
    registered(device("u1", "phone", 40, "2"), {});
    EXPECT_EQ(bundles("u1"), (std::vector<std::string>{"phone identity-phone-2 -",
                                                       "laptop identity-laptop-2 5=fresh5"}));
}

TEST_P(E2eeRepositoryContract, AOneTimePreKeyIsConsumedOnceAndNeverHandedOutAgain) {
    registered(device("u1", "d1", 10), prekeys({1, 2}));
    registered(device("u1", "d2", 20), prekeys({1}));
    registered(device("u2", "d1", 30), prekeys({1}));

    // Each step names the user, device and key id tried and whether the consume should succeed.
    // Ids repeat across devices and users, so a key is identified by all three together.
    const struct {
        const char* name;
        const char* userId;
        const char* deviceId;
        std::int64_t keyId;
        bool consumed;
    } steps[] = {
        {"first use", "u1", "d1", 1, true},
        {"second use", "u1", "d1", 1, false},
        {"unknown key id", "u1", "d1", 99, false},
        {"unknown device", "u1", "d9", 2, false},
        {"unknown owner", "u9", "d1", 2, false},
        {"same ids on another device", "u1", "d2", 1, true},
        {"same ids of another user", "u2", "d1", 1, true},
        {"the last key", "u1", "d1", 2, true},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(consume(step.userId, step.deviceId, step.keyId), step.consumed) << step.name;
        // After the repeated use of key 1 on u1/d1, d1's bundle has moved on to key 2, while d2's
        // own key 1 is untouched.
        if (std::string(step.name) == "second use") {
            EXPECT_EQ(bundles("u1"),
                      (std::vector<std::string>{"d2 identity-d2-1 1=k1", "d1 identity-d1-1 2=k2"}))
                << "after " << step.name;
        }
    }
    // By the end every key of u1 is consumed, so both bundles show "-". The order stays d2 (20 ms)
    // before d1 (10 ms).
    EXPECT_EQ(bundles("u1"),
              (std::vector<std::string>{"d2 identity-d2-1 -", "d1 identity-d1-1 -"}));
}

// A client registering again with the keys it sent before must not get a used key back into
// circulation; a new key under an old id is a new key.
TEST_P(E2eeRepositoryContract, AConsumedKeyRegisteredAgainUnchangedStaysConsumed) {
    registered(device("u1", "d1", 10), prekeys({1, 2}));
    ASSERT_TRUE(consume("u1", "d1", 1));

    // The second registration resends ids 1 and 2 with the same texts k1 and k2. Key 1 stays
    // consumed, so the bundle offers key 2 and consuming 1 again fails.
    registered(device("u1", "d1", 20), prekeys({1, 2}));
    EXPECT_EQ(bundles("u1"), std::vector<std::string>{"d1 identity-d1-1 2=k2"});
    EXPECT_FALSE(consume("u1", "d1", 1));

    // Generation 2 sends id 1 with the new text "new1". A different key under an old id is
    // unconsumed, so it is offered and can be consumed.
    registered(device("u1", "d1", 30, "2"), prekeys({1, 2}, "new"));
    EXPECT_EQ(bundles("u1"), std::vector<std::string>{"d1 identity-d1-2 1=new1"});
    EXPECT_TRUE(consume("u1", "d1", 1));
}

TEST_P(E2eeRepositoryContract, ADroppedTransactionLeavesNoRegistration) {
    registered(device("u1", "kept", 10), prekeys({1}));
    {
        // The transaction is never committed. Leaving the block drops it, and everything the
        // repository wrote inside must then be gone.
        auto tx = store().begin(TxMode::Immediate);
        ASSERT_TRUE(tx.ok()) << tx.error().detail;
        registered(device("u1", "dropped", 20), prekeys({1, 2}));
        registered(device("u1", "kept", 30, "2"), {});
        // Inside the transaction "kept" was registered again with no keys, so its key 1 is already
        // gone here. After the rollback it is offered again.
        EXPECT_FALSE(consume("u1", "kept", 1));
    }
    EXPECT_EQ(bundles("u1"), std::vector<std::string>{"kept identity-kept-1 1=k1"});
}

TEST_P(E2eeRepositoryContract, RemovingAnAccountTakesItsDevicesAndPreKeys) {
    registered(device("u1", "d1", 10), prekeys({1, 2}));
    registered(device("u1", "d2", 20), {});
    registered(device("u2", "d1", 30), prekeys({1}));
    ASSERT_TRUE(consume("u1", "d1", 1));

    // Removal must cascade: u1's devices and keys vanish, while u2's device of the same id d1
    // stays.
    ASSERT_TRUE(store().users().remove("u1").value());
    EXPECT_EQ(bundles("u1"), std::vector<std::string>{});
    EXPECT_EQ(bundles("u2"), std::vector<std::string>{"d1 identity-d1-1 1=k1"});

    // An account made again with the same id starts without devices or keys.
    add_user("u1");
    EXPECT_EQ(bundles("u1"), std::vector<std::string>{});
    // Key 2 of the old d1 was never consumed, yet it must not outlive the account it belonged to.
    EXPECT_FALSE(consume("u1", "d1", 2));
    registered(device("u1", "d1", 40), prekeys({1}));
    EXPECT_EQ(bundles("u1"), std::vector<std::string>{"d1 identity-d1-1 1=k1"});
}

// Switching encryption on answers true only the first time. A repeat, or an unknown chat, answers
// false, and the flag stays on.
TEST_P(E2eeRepositoryContract, EncryptionIsSwitchedOnOnceAndForGood) {
    ASSERT_TRUE(store()
                    .chats()
                    .insert({.id = "c",
                             .type = ChatType::Direct,
                             .creatorId = "u1",
                             .createdAt = at(0),
                             .updatedAt = at(0)},
                            "u1:u2")
                    .ok());
    EXPECT_FALSE(store().chats().find("c").value()->e2eeEnabled);
    EXPECT_TRUE(store().chats().enable_e2ee("c").value());
    EXPECT_TRUE(store().chats().find("c").value()->e2eeEnabled);
    EXPECT_FALSE(store().chats().enable_e2ee("c").value());
    EXPECT_FALSE(store().chats().enable_e2ee("no-such-chat").value());
    EXPECT_TRUE(store().chats().find("c").value()->e2eeEnabled);
}

// Content, metadata, edit time and update time change together while the creation time stays. An
// unknown message id answers false.
TEST_P(E2eeRepositoryContract, AnEncryptedEditReplacesContentAndEnvelopeTogether) {
    ASSERT_TRUE(store()
                    .chats()
                    .insert({.id = "c",
                             .type = ChatType::Direct,
                             .creatorId = "u1",
                             .createdAt = at(0),
                             .updatedAt = at(0)},
                            std::nullopt)
                    .ok());
    ASSERT_TRUE(store()
                    .messages()
                    .insert({.id = "m",
                             .chatId = "c",
                             .userId = "u1",
                             .content = "old-ciphertext",
                             .type = "text",
                             .metadata = R"({"e2ee":{"nonce":"a"}})",
                             .createdAt = at(1),
                             .updatedAt = at(1)})
                    .ok());
    EXPECT_TRUE(
        store()
            .messages()
            .update_content_and_metadata("m", "new-ciphertext", R"({"e2ee":{"nonce":"b"}})", at(5))
            .value());
    const auto edited = store().messages().find("m").value();
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(edited->content, "new-ciphertext");
    EXPECT_EQ(edited->metadata, R"({"e2ee":{"nonce":"b"}})");
    EXPECT_EQ(edited->editedAt, at(5));
    EXPECT_EQ(edited->updatedAt, at(5));
    EXPECT_EQ(edited->createdAt, at(1));
    EXPECT_FALSE(store().messages().update_content_and_metadata("none", "x", "{}", at(6)).value());
}

INSTANTIATE_TEST_SUITE_P(Store, E2eeRepositoryContract, testing::ValuesIn(store_backends()),
                         testing::PrintToStringParamName());

// The parameter is a shared database rather than a fresh store, so two stores can open the same
// data.
class E2eeConcurrencyContract : public ::testing::TestWithParam<SharedDatabase> {};

// Two clients consuming the same key, or both members switching their chat on, at once: each
// race has exactly one winner, whatever the interleaving.
TEST_P(E2eeConcurrencyContract, OfTwoConcurrentWritersExactlyOneWins) {
    // A shared database that cannot be used gives a reason, and the test is skipped with it.
    if (const auto reason = GetParam().unavailable()) {
        GTEST_SKIP() << *reason;
    }
    // Two stores open on one database. stores[0] does the setup and also races.
    auto opened = GetParam().open(2);
    ASSERT_TRUE(opened.ok()) << opened.error().detail;
    auto& stores = opened.value().stores;
    Store& setup = *stores[0];
    // Each race gets its own key id and chat (i from 0 to 19), so every race starts from an
    // unconsumed key and a chat with encryption off.
    constexpr int kRaces = 20;
    ASSERT_TRUE(setup.users()
                    .insert({.id = "u1",
                             .email = "u1@example.com",
                             .username = "u1",
                             .passwordHash = "x",
                             .createdAt = at(0)})
                    .ok());
    std::vector<OneTimePreKeyRecord> keys;
    for (int i = 0; i < kRaces; ++i) {
        keys.push_back({.keyId = i, .key = "k" + std::to_string(i)});
        ASSERT_TRUE(setup.chats()
                        .insert({.id = "c" + std::to_string(i),
                                 .type = ChatType::Direct,
                                 .creatorId = "u1",
                                 .createdAt = at(0),
                                 .updatedAt = at(0)},
                                std::nullopt)
                        .ok());
    }
    ASSERT_TRUE(setup.e2ee().register_device(device("u1", "d1", 1), keys).ok());

    // Each thread counts itself in and spins until both have, so their loops start together and
    // the calls overlap as much as they can.
    std::atomic<int> ready{0};
    std::vector<std::vector<bool>> consumed(2), switched(2);
    std::vector<std::string> failures(2);
    {
        // std::jthread joins in its destructor, so leaving this block waits for both racers before
        // their results are read.
        std::vector<std::jthread> racers;
        for (int r = 0; r < 2; ++r) {
            racers.emplace_back([&, r] {
                Store& store = *stores[static_cast<std::size_t>(r)];
                ready.fetch_add(1);
                while (ready.load() < 2) {
                    std::this_thread::yield();
                }
                for (int i = 0; i < kRaces; ++i) {
                    const auto key = store.e2ee().consume_prekey("u1", "d1", i, at(100 + i));
                    const auto chat = store.chats().enable_e2ee("c" + std::to_string(i));
                    // On the first error the thread stores the detail and stops. The check after
                    // the join then fails with that detail instead of comparing partial results.
                    if (!key.ok() || !chat.ok()) {
                        failures[r] = key.ok() ? chat.error().detail : key.error().detail;
                        return;
                    }
                    consumed[r].push_back(key.value());
                    switched[r].push_back(chat.value());
                }
            });
        }
    }
    ASSERT_EQ(failures, (std::vector<std::string>{"", ""}));
    for (int i = 0; i < kRaces; ++i) {
        // Unequal answers mean one true and one false, so exactly one thread won race i.
        EXPECT_NE(consumed[0][i], consumed[1][i]) << "key " << i;
        EXPECT_NE(switched[0][i], switched[1][i]) << "chat " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Store, E2eeConcurrencyContract,
                         testing::ValuesIn(shared_databases("zelta-e2ee")),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace zelta::db
