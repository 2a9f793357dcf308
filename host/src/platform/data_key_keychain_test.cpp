/*
 * Tests KeychainDataKeyProvider against a scripted fake keychain and a real key file in a
 * temporary folder. FakeKeychainState holds the entry, how and when each request is answered, and
 * counters; it lives in the fixture so it outlives each provider, and FakeKeychain reads and
 * changes it through a reference. The acquire helper runs one provider round with a 50 ms timeout,
 * then keeps the event loop going so a late answer would show up as a second answer. Cases cover
 * keychain hits, moving and keeping the key file, failures and timeouts, late answers, damaged
 * data, shared rounds and a provider destroyed mid-request.
 */
#include "platform/data_key_keychain.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <optional>
#include <string>

#include "plugins/plugins_test_support.h"

namespace zelta::platform {
namespace {

using namespace std::chrono_literals;
using plugins::test_support::run_events_for;
using plugins::test_support::wait_until;

// How the fake keychain answers a request.
enum class Answer {
    Now,    // from the event loop, right away
    Late,   // from the event loop after 200 ms
    Never,  // hangs like a Secret Service that is not there
    Held,   // kept in `held` until the test sends it
};

// A keychain with one entry, scripted per test.
struct FakeKeychainState {
    // A fresh state is a reachable keychain without the entry, so the provider generates a key and
    // writes it.
    KeychainReadStatus readStatus = KeychainReadStatus::Missing;
    QByteArray stored;  // entry content, for Found
    // When false, writes are answered with an error once delivered.
    bool acceptWrites = true;
    Answer readAnswer = Answer::Now;
    Answer writeAnswer = Answer::Now;
    // Counted when requested, not when answered, so a request that never gets an answer still
    // counts.
    int reads = 0;
    int writes = 0;
    // Deliveries scripted as Held, in request order; calling one answers that request.
    std::vector<std::function<void()>> held;
};

class FakeKeychain : public KeychainBackend {
public:
    explicit FakeKeychain(FakeKeychainState& state) : state_(state) {}

    void read(std::function<void(KeychainRead)> done) override {
        ++state_.reads;
        FakeKeychainState& state = state_;
        // The answer reads state when delivered, not when requested, so changes made meanwhile
        // show up.
        deliver(state_.readAnswer, [&state, done = std::move(done)] {
            done({state.readStatus,
                  state.readStatus == KeychainReadStatus::Found ? state.stored : QByteArray(),
                  state.readStatus == KeychainReadStatus::Unreachable
                      ? QStringLiteral("The name org.freedesktop.secrets was not provided")
                      : QString()});
        });
    }

    void write(const QByteArray& key, std::function<void(Result<void>)> done) override {
        ++state_.writes;
        FakeKeychainState& state = state_;
        deliver(state_.writeAnswer, [&state, key, done = std::move(done)] {
            if (!state.acceptWrites) {
                done(Error{"write refused"});
                return;
            }
            // An accepted write, even a Late one, makes later reads find that key, which is how a
            // second start sees the first start's key.
            state.stored = key;
            state.readStatus = KeychainReadStatus::Found;
            done({});
        });
    }

private:
    void deliver(Answer answer, std::function<void()> send) {
        switch (answer) {
            case Answer::Now:
                // Even Now answers go through the event loop, so the provider's callback never
                // runs inside read() or write().
                QTimer::singleShot(0, std::move(send));
                return;
            case Answer::Late:
                QTimer::singleShot(200, std::move(send));
                return;
            case Answer::Never:
                // Drops the callback, like a keychain that never replies.
                return;
            case Answer::Held:
                state_.held.push_back(std::move(send));
                return;
        }
    }

    FakeKeychainState& state_;
};

class KeychainProviderTest : public ::testing::Test {
protected:
    // Acquires through a provider with a 50 ms answer timeout and counts the
    // answers, which must be exactly one.
    Result<QByteArray> acquire() {
        // The provider is local, so it is gone when the helper returns and each call is a fresh
        // start.
        KeychainDataKeyProvider provider(std::make_unique<FakeKeychain>(keychain_),
                                         DataKeyFile(dir_.path()), 50ms);
        int answers = 0;
        std::optional<Result<QByteArray>> key;
        provider.acquire([&](Result<QByteArray> k) {
            ++answers;
            key = std::move(k);
        });
        EXPECT_TRUE(wait_until([&] { return key.has_value(); }));
        // Give late keychain answers a chance to (wrongly) answer again.
        run_events_for(300ms);
        EXPECT_EQ(answers, 1);
        // A missing answer has already failed the expectation above; the error value only lets the
        // caller continue.
        return key.value_or(Error{"no answer"});
    }

    // A separate DataKeyFile on the folder the providers use, for preparing and inspecting the key
    // file.
    DataKeyFile key_file() const { return DataKeyFile(dir_.path()); }

    // A read error fails the test and then yields no key.
    std::optional<QByteArray> file_key() const {
        auto read = key_file().read();
        EXPECT_TRUE(read.ok());
        return read.ok() ? read.value() : std::nullopt;
    }

    QTemporaryDir dir_;
    FakeKeychainState keychain_;
};

TEST_F(KeychainProviderTest, KeyInTheKeychainIsUsed) {
    keychain_.readStatus = KeychainReadStatus::Found;
    keychain_.stored = QByteArray(kDataKeySize, '\x07');
    // A key file left from a time without keychain does not override it.
    ASSERT_TRUE(key_file().read_or_store(QByteArray(kDataKeySize, '\x08')).ok());

    auto key = acquire();
    ASSERT_TRUE(key.ok()) << key.error().message;
    EXPECT_EQ(key.value(), QByteArray(kDataKeySize, '\x07'));
    // No write shows that a Found entry is used as is.
    EXPECT_EQ(keychain_.writes, 0);
}

TEST_F(KeychainProviderTest, AKeyFileNextToTheKeychainKeyStaysUsableAsFallback) {
    keychain_.readStatus = KeychainReadStatus::Found;
    keychain_.stored = QByteArray(kDataKeySize, '\x07');
    struct Case {
        const char* name;
        std::optional<QByteArray> fileKey;
        std::vector<QByteArray> fallbacks;
    };
    const Case cases[] = {
        {"no key file", std::nullopt, {}},
        {"same key in the file", QByteArray(kDataKeySize, '\x07'), {}},
        {"other key in the file",
         QByteArray(kDataKeySize, '\x08'),
         {QByteArray(kDataKeySize, '\x08')}},
    };
    for (const Case& c : cases) {
        // Starts each case without a key file; removing a missing file is not an error.
        ASSERT_TRUE(key_file().remove().ok());
        if (c.fileKey) {
            ASSERT_TRUE(key_file().read_or_store(*c.fileKey).ok());
        }
        KeychainDataKeyProvider provider(std::make_unique<FakeKeychain>(keychain_),
                                         DataKeyFile(dir_.path()), 50ms);
        std::optional<Result<QByteArray>> key;
        provider.acquire([&](Result<QByteArray> k) { key = std::move(k); });
        ASSERT_TRUE(wait_until([&] { return key.has_value(); })) << c.name;
        ASSERT_TRUE(key->ok()) << c.name;
        EXPECT_EQ(key->value(), keychain_.stored) << c.name;
        // Only a file key that differs from the keychain's key becomes a fallback.
        EXPECT_EQ(provider.fallback_keys(), c.fallbacks) << c.name;
    }
}

// An empty reachable keychain gets a fresh key, and no key file is created because the write
// succeeded.
TEST_F(KeychainProviderTest, FirstStartGeneratesAKeyInTheKeychainOnly) {
    auto key = acquire();
    ASSERT_TRUE(key.ok()) << key.error().message;
    EXPECT_EQ(key.value().size(), kDataKeySize);
    EXPECT_EQ(keychain_.stored, key.value());
    EXPECT_FALSE(QFile::exists(key_file().path()));

    // The next start reads the same key back.
    auto again = acquire();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), key.value());
    // The second start found the key, so the write count stays at one.
    EXPECT_EQ(keychain_.writes, 1);
}

TEST_F(KeychainProviderTest, KeyFileMovesIntoTheKeychain) {
    const QByteArray fileKey(kDataKeySize, '\x42');
    ASSERT_TRUE(key_file().read_or_store(fileKey).ok());

    auto key = acquire();
    ASSERT_TRUE(key.ok()) << key.error().message;
    EXPECT_EQ(key.value(), fileKey);
    EXPECT_EQ(keychain_.stored, fileKey);
    // The keychain confirmed the write, so the file is removed.
    EXPECT_FALSE(QFile::exists(key_file().path()));
}

TEST_F(KeychainProviderTest, KeyFileStaysWhenTheKeychainRefusesIt) {
    const QByteArray fileKey(kDataKeySize, '\x42');
    ASSERT_TRUE(key_file().read_or_store(fileKey).ok());
    // Now refuses at once and Never times out after 50 ms; both keep the file, because its key
    // came from the file.
    for (const Answer writeAnswer : {Answer::Now, Answer::Never}) {
        keychain_.acceptWrites = false;
        keychain_.writeAnswer = writeAnswer;
        auto key = acquire();
        ASSERT_TRUE(key.ok()) << key.error().message;
        EXPECT_EQ(key.value(), fileKey);
        EXPECT_EQ(file_key(), fileKey);
    }
}

TEST_F(KeychainProviderTest, UnreachableOrSilentKeychainFallsBackToTheKeyFile) {
    struct Case {
        const char* name;
        KeychainReadStatus status;
        Answer answer;
    };
    const Case cases[] = {
        {"error", KeychainReadStatus::Unreachable, Answer::Now},
        {"no answer", KeychainReadStatus::Missing, Answer::Never},
        // Answers after the timeout are ignored, even good ones.
        {"answer too late", KeychainReadStatus::Found, Answer::Late},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder and a reset keychain per case: swap gives dir_ the new folder, and the old
        // one is deleted when dir leaves scope.
        QTemporaryDir dir;
        dir_.swap(dir);
        keychain_ = {};
        keychain_.readStatus = c.status;
        // A key that must not be returned in any of the cases.
        keychain_.stored = QByteArray(kDataKeySize, '\x09');
        keychain_.readAnswer = c.answer;

        auto key = acquire();
        ASSERT_TRUE(key.ok()) << key.error().message;
        EXPECT_NE(key.value(), keychain_.stored);
        EXPECT_EQ(file_key(), key.value());
        // The read failed or timed out, so the provider never tries to write.
        EXPECT_EQ(keychain_.writes, 0);
        // And the key file is reused on the next start.
        auto again = acquire();
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(again.value(), key.value());
    }
}

TEST_F(KeychainProviderTest, NewKeyTheKeychainDidNotTakeIsKeptInTheKeyFile) {
    for (const Answer writeAnswer : {Answer::Now, Answer::Never, Answer::Late}) {
        SCOPED_TRACE(static_cast<int>(writeAnswer));
        QTemporaryDir dir;
        dir_.swap(dir);
        keychain_ = {};
        // Now refuses, Never does not answer, and Late accepts after 200 ms, past the 50 ms
        // timeout.
        keychain_.acceptWrites = writeAnswer == Answer::Late;  // taken, but after the timeout
        keychain_.writeAnswer = writeAnswer;

        auto key = acquire();
        ASSERT_TRUE(key.ok()) << key.error().message;
        EXPECT_EQ(file_key(), key.value());
        // Whatever the keychain ends up holding is that same key.
        if (!keychain_.stored.isEmpty()) {
            EXPECT_EQ(keychain_.stored, key.value());
        }
    }
}

TEST_F(KeychainProviderTest, DamagedEntriesAndFilesAreErrorsNotReplaced) {
    keychain_.readStatus = KeychainReadStatus::Found;
    keychain_.stored = QByteArray(5, 'x');
    auto fromKeychain = acquire();
    ASSERT_FALSE(fromKeychain.ok());
    EXPECT_EQ(fromKeychain.error().message, "the data key in the keychain is damaged");
    // The damaged entry is left as it was.
    EXPECT_EQ(keychain_.stored, QByteArray(5, 'x'));

    keychain_ = {};
    // Written by hand with five bytes and owner-only permissions, so reading it fails on content
    // rather than on access.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(key_file().path()).path()));
    QFile file(key_file().path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("short");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    auto fromFile = acquire();
    ASSERT_FALSE(fromFile.ok());
    // The damaged file ends the round before any key is generated or written.
    EXPECT_EQ(keychain_.writes, 0);
    EXPECT_TRUE(keychain_.stored.isEmpty());
}

TEST_F(KeychainProviderTest, ConcurrentRequestsShareOneKeychainRound) {
    KeychainDataKeyProvider provider(std::make_unique<FakeKeychain>(keychain_),
                                     DataKeyFile(dir_.path()), 50ms);
    std::vector<QByteArray> keys;
    // All three requests are made before the event loop runs, so the first starts the read and the
    // others join it.
    for (int i = 0; i < 3; ++i) {
        provider.acquire([&keys](Result<QByteArray> key) { keys.push_back(key.value()); });
    }
    ASSERT_TRUE(wait_until([&] { return keys.size() == 3; }));
    EXPECT_EQ(keychain_.reads, 1);
    EXPECT_EQ(keys[0], keys[1]);
    EXPECT_EQ(keys[1], keys[2]);
}

TEST_F(KeychainProviderTest, LateAnswerDoesNotSettleALaterRequest) {
    keychain_.readStatus = KeychainReadStatus::Found;
    keychain_.stored = QByteArray(kDataKeySize, '\x09');
    keychain_.readAnswer = Answer::Held;
    KeychainDataKeyProvider provider(std::make_unique<FakeKeychain>(keychain_),
                                     DataKeyFile(dir_.path()), 50ms);
    std::vector<QByteArray> keys;
    // The nested acquire runs inside finish, after the provider is back in Idle.
    provider.acquire([&](Result<QByteArray> first) {
        keys.push_back(first.value());
        provider.acquire([&](Result<QByteArray> second) { keys.push_back(second.value()); });
    });
    // At 50 ms the first read times out and the file key answers; its callback's acquire starts a
    // second held read.
    ASSERT_TRUE(wait_until([&] { return keys.size() == 1; }));
    // The first request timed out and the second is waiting when the
    // keychain finally answers the first.
    ASSERT_EQ(keychain_.held.size(), 2u);
    // Delivers Found for the first request, whose number is stale, so it is dropped; the second
    // read then times out too and also gets the file key.
    keychain_.held.front()();
    ASSERT_TRUE(wait_until([&] { return keys.size() == 2; }));
    EXPECT_EQ(keys[0], file_key());
    EXPECT_EQ(keys[1], file_key());
}

TEST_F(KeychainProviderTest, NoAnswerAfterTheProviderIsGone) {
    keychain_.readAnswer = Answer::Late;
    bool answered = false;
    {
        KeychainDataKeyProvider provider(std::make_unique<FakeKeychain>(keychain_),
                                         DataKeyFile(dir_.path()), 1000ms);
        provider.acquire([&answered](Result<QByteArray>) { answered = true; });
    }
    run_events_for(300ms);
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace zelta::platform
