/*
 * Exercises KeyValueStores against real files in a temporary folder. It covers loading through a
 * data key provider, sealing values before they reach the disk, and reading clear-text and
 * earlier-key files. It also covers refusing damaged or tampered files without overwriting them,
 * deleting copies left by interrupted saves, auto-save timing, the shutdown flush and store-name
 * checks. Three test providers control the key: one answers at once, one holds requests until the
 * test answers them, and one adds fallback keys. Each make_stores call builds a fresh instance on
 * the same folder, which is how the tests model a restart.
 */
#include "plugins/kv_store.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <optional>
#include <string>

#include "plugins/kv_store_format.h"
#include "plugins/plugins_test_support.h"

namespace zelta::plugins {
namespace {

using test_support::run_events_for;
using test_support::wait_until;
using namespace std::chrono_literals;

// Store file name used by most tests; it passes is_valid_store_name.
constexpr char kAuthStore[] = "zelta-auth.store.json";
// Tests search the raw file bytes for this text to show the value is not written unsealed.
constexpr char kToken[] = "eyJhbGciOiJIUzI1NiJ9.c2Vzc2lvbi10b2tlbi0xMjM0NTY";

// Default 32-byte data key. Tests that need a wrong key pass a different one.
const QByteArray kKey(32, '\x11');

// Answers a fixed key, before returning, and counts the requests.
class FixedKeyProvider : public platform::DataKeyProvider {
public:
    // requests is optional. When given, each acquire increments it, which lets a test prove that
    // no key was asked for.
    explicit FixedKeyProvider(QByteArray key, int* requests = nullptr)
        : key_(std::move(key)), requests_(requests) {}
    void acquire(platform::DataKeyCallback done) override {
        if (requests_ != nullptr) {
            ++*requests_;
        }
        // Answers inside acquire, so a load through this provider finishes before load returns.
        done(key_);
    }

private:
    QByteArray key_;
    int* requests_;
};

// Keeps the requests until the test answers them.
class ManualKeyProvider : public platform::DataKeyProvider {
public:
    void acquire(platform::DataKeyCallback done) override { pending.push_back(std::move(done)); }
    void answer(const Result<QByteArray>& key) {
        // The list is swapped out before calling back. A callback that starts another load then
        // queues into the fresh list instead of being answered in this round.
        auto waiting = std::exchange(pending, {});
        for (auto& done : waiting) {
            done(key);
        }
    }
    // Public so tests can count outstanding requests.
    std::vector<platform::DataKeyCallback> pending;
};

// The current key plus the keys of earlier runs.
class RotatedKeyProvider : public platform::DataKeyProvider {
public:
    RotatedKeyProvider(QByteArray key, std::vector<QByteArray> fallbacks)
        : key_(std::move(key)), fallbacks_(std::move(fallbacks)) {}
    void acquire(platform::DataKeyCallback done) override { done(key_); }
    // Keys of earlier runs. ValuesUnderAnEarlierKeyAreOpenedAndSealedAgain shows that values
    // sealed under one of them open, and are then sealed again with the current key.
    std::vector<QByteArray> fallback_keys() const override { return fallbacks_; }

private:
    QByteArray key_;
    std::vector<QByteArray> fallbacks_;
};

class KeyValueStoresTest : public ::testing::Test {
protected:
    std::unique_ptr<KeyValueStores> make_stores(const QByteArray& key = kKey) {
        return std::make_unique<KeyValueStores>(dir_.path(),
                                                std::make_unique<FixedKeyProvider>(key));
    }

    // Loads synchronously (the fixed key answers at once) and answers the
    // outcome.
    static Result<void> load(KeyValueStores& stores, const QString& name, bool autoSave = true) {
        // Stays empty until the completion callback runs. wait_until allows for an answer that
        // arrives through the event loop.
        std::optional<Result<void>> outcome;
        stores.load(name, autoSave, [&outcome](Result<void> loaded) { outcome = loaded; });
        EXPECT_TRUE(wait_until([&] { return outcome.has_value(); }));
        return outcome.value_or(Error{"load never answered"});
    }

    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    QByteArray file_bytes(const QString& name) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return file.readAll();
    }

    void write_file(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Writes the bytes exactly, to plant hand-made or damaged store files.
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QTemporaryDir dir_;
};

TEST_F(KeyValueStoresTest, ValuesSurviveARestartAndNeverReachTheDiskInTheClear) {
    const QJsonObject profile{{"name", "Ada Lovelace"}, {"tags", QJsonArray{"a", "b"}}};
    {
        // The inner scope destroys the instance before the file is inspected, as when the host
        // exits.
        auto stores = make_stores();
        ASSERT_TRUE(load(*stores, kAuthStore).ok());
        ASSERT_TRUE(stores->set(kAuthStore, "token", kToken).ok());
        ASSERT_TRUE(stores->set(kAuthStore, "profile", profile).ok());
        ASSERT_TRUE(stores->set(kAuthStore, "remember", true).ok());
        ASSERT_TRUE(stores->save(kAuthStore).ok());
    }

    const QByteArray raw = file_bytes(kAuthStore);
    EXPECT_FALSE(raw.contains(kToken));
    EXPECT_FALSE(raw.contains("Ada Lovelace"));
    // Keys stay readable; each value is sealed.
    const QJsonObject onDisk = QJsonDocument::fromJson(raw).object();
    ASSERT_EQ(onDisk.keys(), (QStringList{"profile", "remember", "token"}));
    for (const QJsonValue& value : onDisk) {
        EXPECT_TRUE(is_protected_value(value));
    }
    // Written with two-space indentation, exactly as the serializer lays out
    // the sealed object.
    EXPECT_TRUE(raw.startsWith("{\n  \"profile\": \"zelta-protected:v1:")) << raw.toStdString();
    // Equality with json_text of the parsed object shows the file uses exactly that layout, final
    // newline included.
    EXPECT_EQ(raw, json_text(onDisk, JsonLayout::Indented));
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path(kAuthStore)).constData(), &info), 0);
    // The file is created readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif

    auto restarted = make_stores();
    ASSERT_TRUE(load(*restarted, kAuthStore).ok());
    // A fresh instance with the same key opens every value, including the nested object and the
    // boolean.
    EXPECT_EQ(restarted->entries(kAuthStore).value(),
              (QJsonObject{{"token", kToken}, {"profile", profile}, {"remember", true}}));
}

TEST_F(KeyValueStoresTest, OperationsAnswerTheStoreContent) {
    auto stores = make_stores();
    ASSERT_TRUE(load(*stores, "ops.json").ok());
    ASSERT_TRUE(stores->set("ops.json", "a", 1).ok());
    ASSERT_TRUE(stores->set("ops.json", "b", QJsonValue::Null).ok());

    const StoreLookup a = stores->get("ops.json", "a").value();
    EXPECT_TRUE(a.exists);
    EXPECT_EQ(a.value, QJsonValue(1));
    // A stored null exists; a missing key does not.
    EXPECT_TRUE(stores->get("ops.json", "b").value().exists);
    EXPECT_FALSE(stores->get("ops.json", "zzz").value().exists);
    EXPECT_EQ(stores->length("ops.json").value(), 2);
    EXPECT_EQ(stores->keys("ops.json").value(), (QStringList{"a", "b"}));

    // remove answers whether the key existed.
    EXPECT_TRUE(stores->remove("ops.json", "a").value());
    EXPECT_FALSE(stores->remove("ops.json", "a").value());
    EXPECT_FALSE(stores->has("ops.json", "a").value());

    ASSERT_TRUE(stores->clear("ops.json").ok());
    EXPECT_EQ(stores->length("ops.json").value(), 0);
}

TEST_F(KeyValueStoresTest, ClearTextStoreIsReadAndSealedRightAway) {
    // A store file whose values are not sealed.
    write_file(kAuthStore, QByteArray("{\"token\": \"") + kToken +
                               "\", \"settings\": {\"theme\": \"dark\"}, \"count\": 3}");
    auto stores = make_stores();
    int writes = 0;
    // saved is emitted for each write to disk, which lets tests count writes.
    QObject::connect(stores.get(), &KeyValueStores::saved, [&writes] { ++writes; });

    ASSERT_TRUE(load(*stores, kAuthStore).ok());
    EXPECT_EQ(stores->get(kAuthStore, "token").value().value, QJsonValue(kToken));
    EXPECT_EQ(stores->get(kAuthStore, "settings").value().value,
              QJsonValue(QJsonObject{{"theme", "dark"}}));
    // Loading the clear-text file rewrote it once, sealed, without any set or save.
    EXPECT_EQ(writes, 1);

    const QByteArray raw = file_bytes(kAuthStore);
    EXPECT_FALSE(raw.contains(kToken));
    EXPECT_FALSE(raw.contains("dark"));
    // A fresh load of the rewritten file still reads the number.
    auto again = make_stores();
    ASSERT_TRUE(load(*again, kAuthStore).ok());
    EXPECT_EQ(again->get(kAuthStore, "count").value().value, QJsonValue(3));
}

// Rewrites the store file through `change` applied to its JSON object.
void edit_store_file(const QString& path, const std::function<void(QJsonObject&)>& change) {
    // The file is opened read-write, then truncated before writing, so the new content fully
    // replaces the old.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    change(object);
    ASSERT_TRUE(file.resize(0));
    ASSERT_TRUE(file.seek(0));
    // QJsonDocument::toJson writes Qt's own indentation, not json_text's. The "other data key"
    // case changes nothing else and still fails only at decryption, so the stores read this
    // layout.
    file.write(QJsonDocument(object).toJson());
}

TEST_F(KeyValueStoresTest, UnreadableValuesFailTheLoadAndLeaveTheFileAlone) {
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> change;
        QByteArray key;
        std::string error;
    };
    // Each value is sealed with its key name as associated data, so moved or swapped values fail
    // to open under their new names. The expected error names the key whose value fails.
    const Case cases[] = {
        {"value moved to another key", [](QJsonObject& o) { o.insert("other", o.take("token")); },
         kKey, "failed to decrypt store value other"},
        {"values swapped between keys",
         [](QJsonObject& o) {
             const QJsonValue token = o.value("token");
             o.insert("token", o.value("user"));
             o.insert("user", token);
         },
         kKey, "failed to decrypt store value token"},
        {"tampered ciphertext",
         [](QJsonObject& o) {
             QString sealed = o.value("token").toString();
             // Past the prefix (19) and the nonce (16 base64 characters).
             const qsizetype at = 19 + 16 + 4;
             // The 12-byte nonce fills exactly 16 base64 characters, so index 39 is the fifth
             // character of the ciphertext's base64. Swapping A and B keeps the base64 valid but
             // changes the decoded bytes, so the tag check fails.
             sealed[at] = sealed[at] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
             o.insert("token", sealed);
         },
         kKey, "failed to decrypt store value token"},
        {"other data key", [](QJsonObject&) {}, QByteArray(32, '\x22'),
         "failed to decrypt store value token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed so that each case starts from a fresh file.
        QFile::remove(path("secure.json"));
        {
            auto writer = make_stores();
            ASSERT_TRUE(load(*writer, "secure.json").ok());
            ASSERT_TRUE(writer->set("secure.json", "token", kToken).ok());
            ASSERT_TRUE(writer->set("secure.json", "user", "u-1").ok());
            ASSERT_TRUE(writer->save("secure.json").ok());
        }
        edit_store_file(path("secure.json"), c.change);
        // Snapshot used to prove that the failed load, and the reader's destruction, leave the
        // file untouched.
        const QByteArray before = file_bytes("secure.json");

        auto reader = make_stores(c.key);
        const Result<void> loaded = load(*reader, "secure.json");
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error().message, c.error);
        // Not loaded, so nothing can overwrite the file later either.
        EXPECT_EQ(reader->set("secure.json", "token", "new").error().message,
                  "store not loaded: secure.json");
        // Destroying the reader runs its shutdown path before the bytes are compared.
        reader.reset();
        EXPECT_EQ(file_bytes("secure.json"), before);
    }
}

TEST_F(KeyValueStoresTest, ValuesUnderAnEarlierKeyAreOpenedAndSealedAgain) {
    const QByteArray earlier(32, '\x22');
    {
        auto stores = make_stores(earlier);
        ASSERT_TRUE(load(*stores, kAuthStore).ok());
        ASSERT_TRUE(stores->set(kAuthStore, "token", kToken).ok());
        ASSERT_TRUE(stores->save(kAuthStore).ok());
    }
    {
        // kKey is the current key, with the earlier key as fallback.
        KeyValueStores stores(dir_.path(),
                              std::make_unique<RotatedKeyProvider>(kKey, std::vector{earlier}));
        ASSERT_TRUE(load(stores, kAuthStore).ok());
        EXPECT_EQ(stores.get(kAuthStore, "token").value().value, QJsonValue(kToken));
    }
    // Sealed with the current key now: it opens without the earlier one.
    auto current = make_stores(kKey);
    // make_stores(kKey) has no fallback. This load succeeds only because the previous instance
    // rewrote the file under kKey.
    ASSERT_TRUE(load(*current, kAuthStore).ok());
    EXPECT_EQ(current->get(kAuthStore, "token").value().value, QJsonValue(kToken));
    EXPECT_FALSE(file_bytes(kAuthStore).contains(kToken));
}

TEST_F(KeyValueStoresTest, DamagedFileFailsTheLoadAndIsKept) {
    // JSON that stops after a member name.
    write_file("broken.json", "{\"token\": ");
    auto stores = make_stores();
    const Result<void> loaded = load(*stores, "broken.json");
    ASSERT_FALSE(loaded.ok());
    // rfind(prefix, 0) == 0 is a starts-with test. The rest of the message is the failure's own
    // reason.
    EXPECT_EQ(loaded.error().message.rfind("failed to load store: ", 0), 0u)
        << loaded.error().message;
    // The damaged file is kept byte for byte.
    EXPECT_EQ(file_bytes("broken.json"), "{\"token\": ");
}

constexpr char kTornStore[] = "torn.json";
// Prefix of a JSON parse failure for torn.json; the parser's reason follows it.
const std::string kTornJson = "failed to load store: invalid JSON in torn.json: ";

// A store file as a crash or a writer that replaces files in place could
// leave it: cut anywhere, zero-filled, new content over a longer old one.
struct TornCase {
    const char* label;
    // The damaged bytes made from a whole sealed file of three keys.
    std::function<QByteArray(const QByteArray& whole)> tear;
    // What the load answers: for JSON faults this followed by the parser's
    // own reason, otherwise exactly this.
    std::string error;
};

void PrintTo(const TornCase& c, std::ostream* out) { *out << c.label; }

// Whether `message` is the answer `c` expects.
::testing::AssertionResult answers_as_expected(const TornCase& c, const std::string& message) {
    // Cases expecting kTornJson match by prefix and need a non-empty reason after it. Any other
    // case must match exactly.
    const bool parserReasonFollows = c.error == kTornJson;
    if (parserReasonFollows ? message.rfind(c.error, 0) == 0 && message.size() > c.error.size()
                            : message == c.error) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "answered \"" << message << '"';
}

class TornStoreFileTest : public KeyValueStoresTest,
                          public ::testing::WithParamInterface<TornCase> {
protected:
    // Three keys, so the file has members before and after the token; in key order they are
    // refresh, token, user.
    const QJsonObject kWhole{{"refresh", "r-0123456789"}, {"token", kToken}, {"user", "u-1"}};

    // Writes the whole store and answers its bytes.
    QByteArray write_whole_store() {
        auto stores = make_stores();
        // EXPECT is used instead of ASSERT because gtest's ASSERT cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(load(*stores, kTornStore).ok());
        for (auto it = kWhole.constBegin(); it != kWhole.constEnd(); ++it) {
            EXPECT_TRUE(stores->set(kTornStore, it.key(), it.value()).ok());
        }
        EXPECT_TRUE(stores->save(kTornStore).ok());
        return file_bytes(kTornStore);
    }
};

TEST_P(TornStoreFileTest, LoadRefusesTheFileAndNeverOverwritesIt) {
    const QByteArray whole = write_whole_store();
    const QByteArray torn = GetParam().tear(whole);
    write_file(kTornStore, torn);
    // A whole copy an interrupted save left beside it may be all that is
    // left of the values.
    write_file("torn.json.a1B2c3", whole);

    // The planted copy's name fits the pattern of leftover save copies that a successful load
    // deletes, as FilesBesideTheStoreTest shows. A failed load must keep it.
    auto stores = make_stores();
    const Result<void> loaded = load(*stores, kTornStore);
    ASSERT_FALSE(loaded.ok());
    EXPECT_TRUE(answers_as_expected(GetParam(), loaded.error().message));
    // Not loaded: no write can replace what is left of the old values, not
    // even the shutdown flush.
    EXPECT_EQ(stores->set(kTornStore, "token", "new").error().message,
              "store not loaded: torn.json");
    stores.reset();
    // Not even destruction writes to the torn file.
    EXPECT_EQ(file_bytes(kTornStore), torn);
    // The whole copy beside the store is also kept after the failed load.
    EXPECT_EQ(file_bytes("torn.json.a1B2c3"), whole);
}

TEST_P(TornStoreFileTest, ReloadKeepsTheLoadedCopyWhichTheNextSaveWritesBack) {
    const QByteArray whole = write_whole_store();
    auto stores = make_stores();
    // Loaded while the file is whole; the tear comes afterwards.
    ASSERT_TRUE(load(*stores, kTornStore).ok());
    write_file(kTornStore, GetParam().tear(whole));

    const Result<void> reloaded = stores->reload(kTornStore);
    ASSERT_FALSE(reloaded.ok());
    EXPECT_TRUE(answers_as_expected(GetParam(), reloaded.error().message));
    // The copy in memory is still the whole store after the failed reload.
    EXPECT_EQ(stores->entries(kTornStore).value(), kWhole);

    // Saving writes that copy back over the damaged file, and a restart reads all three keys.
    ASSERT_TRUE(stores->save(kTornStore).ok());
    auto restarted = make_stores();
    ASSERT_TRUE(load(*restarted, kTornStore).ok());
    EXPECT_EQ(restarted->entries(kTornStore).value(), kWhole);
}

// Where the sealed token's text starts in a whole file.
qsizetype sealed_token_at(const QByteArray& whole) {
    // Searching from the "token" key skips the sealed value of refresh, which comes first in key
    // order.
    return whole.indexOf(kProtectedValuePrefix, whole.indexOf("\"token\""));
}

// ShorterContentOverTheOldTail puts a complete {} before the old bytes from offset 3, which is not
// valid JSON as a whole. Every case but the last breaks the JSON; the last keeps it well formed
// and fails only at decryption.
INSTANTIATE_TEST_SUITE_P(
    Damage, TornStoreFileTest,
    ::testing::Values(
        TornCase{"Empty", [](const QByteArray&) { return QByteArray(); }, kTornJson},
        TornCase{"ZeroFilled",
                 [](const QByteArray& whole) { return QByteArray(whole.size(), '\0'); }, kTornJson},
        TornCase{"CutAfterTheOpeningBrace", [](const QByteArray& whole) { return whole.left(1); },
                 kTornJson},
        TornCase{"CutInsideASealedValue",
                 [](const QByteArray& whole) { return whole.left(sealed_token_at(whole) + 40); },
                 kTornJson},
        TornCase{"CutAfterAWholeMember",
                 [](const QByteArray& whole) { return whole.left(whole.indexOf(",\n") + 1); },
                 kTornJson},
        TornCase{"CutBeforeTheClosingBrace",
                 [](const QByteArray& whole) { return whole.left(whole.lastIndexOf('}')); },
                 kTornJson},
        TornCase{"ShorterContentOverTheOldTail",
                 [](const QByteArray& whole) { return "{}\n" + whole.mid(3); }, kTornJson},
        // Well-formed JSON, but the value's ciphertext lost its end.
        TornCase{"SealedValueCutShortInsideClosedJson",
                 [](const QByteArray& whole) {
                     // start is where the sealed token's text begins and end is its closing quote.
                     // Removing (end - start) / 2 characters from the middle drops the second
                     // half; for example, 100 characters lose the last 50. The JSON still parses,
                     // but the payload no longer opens.
                     const qsizetype start = sealed_token_at(whole);
                     const qsizetype end = whole.indexOf('"', start);
                     QByteArray torn = whole;
                     return torn.remove(start + (end - start) / 2, (end - start) / 2);
                 },
                 "failed to decrypt store value token"}),
    [](const ::testing::TestParamInfo<TornCase>& info) { return std::string(info.param.label); });

struct BesideCase {
    const char* label;
    QString fileName;
    // Whether a load is expected to delete the file.
    bool removed;
};

void PrintTo(const BesideCase& c, std::ostream* out) { *out << c.label; }

class FilesBesideTheStoreTest : public KeyValueStoresTest,
                                public ::testing::WithParamInterface<BesideCase> {};

// A save copies the store to "<name>.XXXXXX" and renames the copy into
// place; a host killed in between leaves the copy behind.
TEST_P(FilesBesideTheStoreTest, LoadDeletesOnlyCopiesLeftByAnInterruptedSave) {
    {
        auto stores = make_stores();
        ASSERT_TRUE(load(*stores, kAuthStore).ok());
        ASSERT_TRUE(stores->set(kAuthStore, "token", kToken).ok());
        ASSERT_TRUE(stores->save(kAuthStore).ok());
    }
    // Plants a copy of the saved store under the case's name.
    write_file(GetParam().fileName, file_bytes(kAuthStore));

    auto stores = make_stores();
    ASSERT_TRUE(load(*stores, kAuthStore).ok());
    // Only names of the form <store file name>.<six letters or digits> are deleted. Five or seven
    // characters, a hyphen, a missing dot, another store's name or extra text before the name all
    // keep the file.
    EXPECT_EQ(QFile::exists(path(GetParam().fileName)), !GetParam().removed);
    // The store itself still loads with its value.
    EXPECT_EQ(stores->get(kAuthStore, "token").value().value, QJsonValue(kToken));
}

INSTANTIATE_TEST_SUITE_P(
    Files, FilesBesideTheStoreTest,
    ::testing::Values(BesideCase{"CopyOfThisStore", "zelta-auth.store.json.WEDYoP", true},
                      BesideCase{"CopyWithDigits", "zelta-auth.store.json.a1B2c3", true},
                      BesideCase{"ShorterSuffix", "zelta-auth.store.json.WEDYo", false},
                      BesideCase{"LongerSuffix", "zelta-auth.store.json.WEDYoPq", false},
                      BesideCase{"SuffixWithPunctuation", "zelta-auth.store.json.WE-YoP", false},
                      BesideCase{"SuffixWithoutDot", "zelta-auth.store.jsonWEDYoPq", false},
                      BesideCase{"CopyOfAnotherStore", "other.json.WEDYoP", false},
                      BesideCase{"StoreNameInside", "x.zelta-auth.store.json.WEDYoP", false}),
    [](const ::testing::TestParamInfo<BesideCase>& info) { return std::string(info.param.label); });

TEST_F(KeyValueStoresTest, AutoSaveWritesOnceAfterTheLastChange) {
    auto stores = make_stores();
    ASSERT_TRUE(load(*stores, kAuthStore).ok());
    int writes = 0;
    QElapsedTimer sinceLastChange;
    qint64 quietBeforeWrite = -1;
    // The lambda records how long after the last change the debounced write happened.
    QObject::connect(stores.get(), &KeyValueStores::saved, [&] {
        ++writes;
        quietBeforeWrite = sinceLastChange.elapsed();
    });

    ASSERT_TRUE(stores->set(kAuthStore, "a", 1).ok());
    // Block without running the event loop: the timer cannot fire, and the
    // next change must push the write back again.
    QThread::msleep(70);
    ASSERT_TRUE(stores->set(kAuthStore, "b", 2).ok());
    QThread::msleep(70);
    // remove counts as a change too.
    ASSERT_TRUE(stores->remove(kAuthStore, "a").ok());
    sinceLastChange.start();
    // With auto-save on, set and remove write nothing synchronously.
    EXPECT_FALSE(QFile::exists(path(kAuthStore)));

    ASSERT_TRUE(wait_until([&] { return writes > 0; }));
    run_events_for(300ms);
    // 300 ms more of event processing brings no second write: the three changes were folded into
    // one.
    EXPECT_EQ(writes, 1);
    // The write came at least 90 ms after the last change, while the first change was about 140 ms
    // older, so each change pushed the write back.
    EXPECT_GE(quietBeforeWrite, 90);

    auto reread = make_stores();
    ASSERT_TRUE(load(*reread, kAuthStore).ok());
    // The file holds only the state after the last change.
    EXPECT_EQ(reread->entries(kAuthStore).value(), (QJsonObject{{"b", 2}}));
}

TEST_F(KeyValueStoresTest, WithoutAutoSaveOnlySaveWrites) {
    auto stores = make_stores();
    ASSERT_TRUE(load(*stores, "manual.json", false).ok());
    ASSERT_TRUE(stores->set("manual.json", "k", "v").ok());
    run_events_for(300ms);
    // Even after 300 ms of events, no file exists.
    EXPECT_FALSE(QFile::exists(path("manual.json")));

    ASSERT_TRUE(stores->save("manual.json").ok());
    EXPECT_TRUE(QFile::exists(path("manual.json")));
    ASSERT_TRUE(stores->set("manual.json", "k", "v2").ok());
    stores.reset();  // unsaved changes of a manual store are not written on exit

    auto reread = make_stores();
    ASSERT_TRUE(load(*reread, "manual.json").ok());
    // The reread store has the saved v, not the unsaved v2.
    EXPECT_EQ(reread->get("manual.json", "k").value().value, QJsonValue("v"));
}

TEST_F(KeyValueStoresTest, PendingAutoSaveIsWrittenOnShutdown) {
    {
        auto stores = make_stores();
        ASSERT_TRUE(load(*stores, kAuthStore).ok());
        // The instance is destroyed while an auto-save is still pending.
        ASSERT_TRUE(stores->set(kAuthStore, "token", kToken).ok());
    }
    auto reread = make_stores();
    ASSERT_TRUE(load(*reread, kAuthStore).ok());
    // The shutdown flush wrote the pending change.
    EXPECT_EQ(reread->get(kAuthStore, "token").value().value, QJsonValue(kToken));
}

TEST_F(KeyValueStoresTest, ReloadDropsUnsavedChangesAndCancelsTheirSave) {
    auto stores = make_stores();
    ASSERT_TRUE(load(*stores, kAuthStore).ok());
    ASSERT_TRUE(stores->set(kAuthStore, "kept", 1).ok());
    ASSERT_TRUE(stores->save(kAuthStore).ok());
    ASSERT_TRUE(stores->set(kAuthStore, "dropped", 2).ok());

    // Reload replaces the copy in memory with the file, which holds only kept.
    ASSERT_TRUE(stores->reload(kAuthStore).ok());
    EXPECT_EQ(stores->entries(kAuthStore).value(), (QJsonObject{{"kept", 1}}));
    // This gives the pending auto-save timer time to fire; reload has to have cancelled it.
    run_events_for(250ms);
    auto reread = make_stores();
    ASSERT_TRUE(load(*reread, kAuthStore).ok());
    EXPECT_FALSE(reread->has(kAuthStore, "dropped").value());
}

TEST_F(KeyValueStoresTest, SaveFailureIsReported) {
    auto stores = make_stores();
    ASSERT_TRUE(load(*stores, "blocked.json", false).ok());
    ASSERT_TRUE(stores->set("blocked.json", "k", 1).ok());
    // A folder where the file should go makes the rename fail.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("blocked.json"));
    const Result<void> saved = stores->save("blocked.json");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message.rfind("failed to save store: ", 0), 0u)
        << saved.error().message;
}

TEST_F(KeyValueStoresTest, SharedCopyAndSingleKeyRequestAcrossConcurrentLoads) {
    auto provider = std::make_unique<ManualKeyProvider>();
    // A reference taken before the unique_ptr moves into the stores, so the test can answer
    // requests.
    ManualKeyProvider& keys = *provider;
    KeyValueStores stores(dir_.path(), std::move(provider));

    // Two pages load the same store and a third another one while the key
    // is still on its way.
    std::vector<std::string> answers;
    const auto record = [&answers](Result<void> loaded) {
        answers.push_back(loaded.ok() ? "ok" : loaded.error().message);
    };
    stores.load(kAuthStore, true, record);
    stores.load(kAuthStore, true, record);
    stores.load("other.json", true, record);
    // Nothing is answered while the key is pending.
    EXPECT_TRUE(answers.empty());
    // Three loads of two store names make a single key request.
    ASSERT_EQ(keys.pending.size(), 1u);
    // A store whose load is in progress counts as not loaded.
    EXPECT_EQ(stores.get(kAuthStore, "k").error().message,
              std::string("store not loaded: ") + kAuthStore);

    // Answering the single request completes all three loads in order.
    keys.answer(kKey);
    EXPECT_EQ(answers, (std::vector<std::string>{"ok", "ok", "ok"}));
    ASSERT_TRUE(stores.set(kAuthStore, "k", "v").ok());
    // A later load of a loaded store keeps the shared content.
    stores.load(kAuthStore, true, record);
    // An already loaded store answers at once, without another key request.
    EXPECT_EQ(answers.back(), "ok");
    EXPECT_EQ(stores.get(kAuthStore, "k").value().value, QJsonValue("v"));
    EXPECT_TRUE(keys.pending.empty());
}

TEST_F(KeyValueStoresTest, KeyFailureFailsTheLoadAndTheNextLoadAsksAgain) {
    auto provider = std::make_unique<ManualKeyProvider>();
    ManualKeyProvider& keys = *provider;
    KeyValueStores stores(dir_.path(), std::move(provider));
    std::optional<Result<void>> first;
    stores.load(kAuthStore, true, [&](Result<void> r) { first = r; });
    keys.answer(Error{"keychain locked"});
    ASSERT_TRUE(first.has_value());
    ASSERT_FALSE(first->ok());
    // The provider's error message is kept inside the load error.
    EXPECT_EQ(first->error().message, "failed to load store: keychain locked");

    std::optional<Result<void>> second;
    stores.load(kAuthStore, true, [&](Result<void> r) { second = r; });
    // A failed key is not remembered: the second load asks again.
    ASSERT_EQ(keys.pending.size(), 1u);
    keys.answer(kKey);
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->ok());
}

TEST_F(KeyValueStoresTest, UnloadedStoreOperationsFail) {
    auto stores = make_stores();
    const std::string expected = "store not loaded: never.json";
    EXPECT_EQ(stores->get("never.json", "k").error().message, expected);
    EXPECT_EQ(stores->set("never.json", "k", 1).error().message, expected);
    EXPECT_EQ(stores->remove("never.json", "k").error().message, expected);
    EXPECT_EQ(stores->keys("never.json").error().message, expected);
    EXPECT_EQ(stores->save("never.json").error().message, expected);
    EXPECT_EQ(stores->reload("never.json").error().message, expected);
    // The failed operations created no file.
    EXPECT_FALSE(QFile::exists(path("never.json")));
}

struct NameCase {
    const char* label;
    QString name;
};

class StoreNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(StoreNameTest, InvalidNamesAreRejectedBeforeTouchingTheDisk) {
    QTemporaryDir dir;
    int keyRequests = 0;
    KeyValueStores stores(dir.path(), std::make_unique<FixedKeyProvider>(kKey, &keyRequests));
    const QString& name = GetParam().name;
    std::optional<Result<void>> outcome;
    stores.load(name, true, [&](Result<void> r) { outcome = r; });
    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error().message, "invalid store path: " + name.toStdString());
    // set on an invalid name reports the name problem, not that the store is not loaded.
    EXPECT_EQ(stores.set(name, "k", 1).error().message,
              "invalid store path: " + name.toStdString());
    // No key was asked for, so names are checked first.
    EXPECT_EQ(keyRequests, 0);
    // Hidden entries count too, so not even a temporary copy was created.
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// Rejected names: empty and dot names, either kind of path separator, absolute and drive-relative
// paths, a .. anywhere, control characters, wildcards, a trailing dot, a leading space, a device
// name even with an extension, and 256 characters.
INSTANTIATE_TEST_SUITE_P(
    Names, StoreNameTest,
    ::testing::Values(NameCase{"Empty", ""}, NameCase{"Dot", "."}, NameCase{"DotDot", ".."},
                      NameCase{"ParentTraversal", "../zelta-auth.store.json"},
                      NameCase{"Subfolder", "keys/store-data.key"},
                      NameCase{"Backslash", "a\\b.json"}, NameCase{"AbsoluteUnix", "/etc/passwd"},
                      NameCase{"DriveRelative", "C:store.json"},
                      NameCase{"EmbeddedDotDot", "a..json"},
                      NameCase{"NulByte", QString::fromUtf8("a\0b", 3)},
                      NameCase{"LineBreak", "a\nb.json"}, NameCase{"WildCard", "*.json"},
                      NameCase{"TrailingDot", "store."}, NameCase{"LeadingSpace", " store.json"},
                      NameCase{"DeviceName", "NUL.json"}, NameCase{"TooLong", QString(256, 'a')}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(StoreNameTest, PlainFileNamesAreAccepted) {
    // A leading dot, an inner space and non-ASCII letters are all accepted.
    for (const char* name : {"zelta-auth.store.json", "settings.json", ".hidden.json", "a b.json",
                             "\u0445\u0440\u0430\u043d\u0438\u043b\u0438\u0449\u0435.json"}) {
        EXPECT_TRUE(is_valid_store_name(name)) << name;
    }
}

}  // namespace
}  // namespace zelta::plugins
