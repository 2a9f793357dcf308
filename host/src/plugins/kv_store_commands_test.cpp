/*
 * Drives the store commands through a real CommandRegistry bound to KeyValueStores in a temporary
 * folder. It checks the JSON each command answers, that store commands fail until their store is
 * loaded, and that argument checks stop bad calls before the stores are touched. The fixture's key
 * provider answers at once, so even load replies inside dispatch, and call can insist on exactly
 * one reply.
 */
#include "plugins/kv_store_commands.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <optional>
#include <string>

#include "bridge/command_registry.h"
#include "plugins/kv_store.h"

namespace zelta::plugins {
namespace {

class FixedKeyProvider : public platform::DataKeyProvider {
public:
    // Hands over a fixed 32-byte key synchronously, which lets load complete before dispatch
    // returns.
    void acquire(platform::DataKeyCallback done) override { done(QByteArray(32, '\x33')); }
};

class StoreCommandsTest : public ::testing::Test {
protected:
    // dir_ is declared before stores_, so the temporary folder exists when stores_ is built from
    // its path. registry_ comes after stores_, so it is destroyed first.
    StoreCommandsTest() : stores_(dir_.path(), std::make_unique<FixedKeyProvider>()) {
        register_kv_store_commands(registry_, stores_);
    }

    // Dispatches and answers the reply; every store command answers before
    // returning once the data key is known.
    Result<QJsonValue> call(const QString& name, const QJsonValue& args) {
        std::optional<Result<QJsonValue>> reply;
        // Counting replies catches both a handler that never replies and one that replies twice.
        int replies = 0;
        registry_.dispatch({}, name, args, [&](Result<QJsonValue> r) {
            ++replies;
            reply = std::move(r);
        });
        EXPECT_EQ(replies, 1) << name.toStdString();
        // With no reply the result is an error, so the caller's checks fail instead of reading an
        // empty optional.
        return reply.value_or(Error{"no reply"});
    }

    QJsonValue ok(const QString& name, const QJsonObject& args) {
        auto reply = call(name, args);
        EXPECT_TRUE(reply.ok()) << name.toStdString() << ": " << reply.error().message;
        // On failure, Undefined is returned; it differs from every expected answer, null included.
        return reply.ok() ? reply.value() : QJsonValue(QJsonValue::Undefined);
    }

    QTemporaryDir dir_;
    KeyValueStores stores_;
    bridge::CommandRegistry registry_;
};

TEST_F(StoreCommandsTest, PageSessionRoundTrip) {
    const QJsonObject path{{"path", "zelta-auth.store.json"}};
    // Copies the path member into the other arguments of a call.
    const auto with = [&path](QJsonObject extra) {
        for (auto it = path.begin(); it != path.end(); ++it) {
            extra.insert(it.key(), it.value());
        }
        return extra;
    };

    // With autoSave false, only the explicit save command writes to the file.
    EXPECT_EQ(ok("plugin:store|load", with({{"autoSave", false}})), QJsonValue());
    EXPECT_EQ(ok("plugin:store|set", with({{"key", "token"}, {"value", "t-1"}})), QJsonValue());
    EXPECT_EQ(ok("plugin:store|set", with({{"key", "user"}, {"value", QJsonObject{{"id", 7}}}})),
              QJsonValue());
    EXPECT_EQ(ok("plugin:store|get", with({{"key", "token"}})),
              QJsonValue(QJsonObject{{"exists", true}, {"value", "t-1"}}));
    // For a missing key, get answers exists false together with a null value.
    EXPECT_EQ(ok("plugin:store|get", with({{"key", "nope"}})),
              QJsonValue(QJsonObject{{"exists", false}, {"value", QJsonValue::Null}}));
    EXPECT_EQ(ok("plugin:store|has", with({{"key", "user"}})), QJsonValue(true));
    EXPECT_EQ(ok("plugin:store|keys", path), QJsonValue(QJsonArray{"token", "user"}));
    EXPECT_EQ(ok("plugin:store|entries", path),
              QJsonValue(QJsonArray{QJsonArray{"token", "t-1"},
                                    QJsonArray{"user", QJsonObject{{"id", 7}}}}));
    EXPECT_EQ(ok("plugin:store|length", path), QJsonValue(2));
    EXPECT_EQ(ok("plugin:store|save", path), QJsonValue());

    EXPECT_EQ(ok("plugin:store|delete", with({{"key", "token"}})), QJsonValue(true));
    EXPECT_EQ(ok("plugin:store|delete", with({{"key", "token"}})), QJsonValue(false));
    // Reload reads back the file written by save before the delete, so the token is present again.
    EXPECT_EQ(ok("plugin:store|reload", path), QJsonValue());
    EXPECT_EQ(ok("plugin:store|has", with({{"key", "token"}})), QJsonValue(true));
    EXPECT_EQ(ok("plugin:store|clear", path), QJsonValue());
    EXPECT_EQ(ok("plugin:store|length", path), QJsonValue(0));
    EXPECT_EQ(ok("plugin:store|set", with({{"key", "k"}, {"value", QJsonValue::Null}})),
              QJsonValue());
    // reset follows the set of a null value; afterwards keys answers an empty array.
    EXPECT_EQ(ok("plugin:store|reset", path), QJsonValue());
    EXPECT_EQ(ok("plugin:store|keys", path), QJsonValue(QJsonArray{}));
}

TEST_F(StoreCommandsTest, EveryStoreCommandNeedsALoadedStore) {
    for (const char* command :
         {"plugin:store|get", "plugin:store|set", "plugin:store|delete", "plugin:store|has",
          "plugin:store|keys", "plugin:store|entries", "plugin:store|length", "plugin:store|clear",
          "plugin:store|reset", "plugin:store|reload", "plugin:store|save"}) {
        // Each call carries path, key and value, so every command passes the argument checks and
        // can fail only in the stores.
        const auto reply =
            call(command, QJsonObject{{"path", "a.json"}, {"key", "k"}, {"value", 1}});
        ASSERT_FALSE(reply.ok()) << command;
        EXPECT_EQ(reply.error().message, "store not loaded: a.json") << command;
    }
}

TEST_F(StoreCommandsTest, BadArgumentsAreRejectedBeforeAnythingRuns) {
    struct Case {
        const char* command;
        QJsonValue args;
        const char* error;
    };
    // Each message has the form "invalid args for command <name>: <reason>". A null argument value
    // counts as a missing path, and an array is refused as not an object.
    const Case cases[] = {
        {"plugin:store|load", QJsonObject{},
         "invalid args for command plugin:store|load: missing required key path"},
        {"plugin:store|load", QJsonObject{{"path", 5}},
         "invalid args for command plugin:store|load: key path must be a string"},
        {"plugin:store|load", QJsonObject{{"path", "a.json"}, {"autoSave", "yes"}},
         "invalid args for command plugin:store|load: key autoSave must be a boolean"},
        {"plugin:store|set", QJsonObject{{"path", "a.json"}, {"key", "k"}},
         "invalid args for command plugin:store|set: missing required key value"},
        {"plugin:store|set", QJsonObject{{"path", "a.json"}, {"key", 1}, {"value", 1}},
         "invalid args for command plugin:store|set: key key must be a string"},
        {"plugin:store|get", QJsonArray{"a.json", "k"},
         "invalid args for command plugin:store|get: expected an object of named arguments"},
        {"plugin:store|keys", QJsonValue::Null,
         "invalid args for command plugin:store|keys: missing required key path"},
    };
    for (const Case& c : cases) {
        const auto reply = call(c.command, c.args);
        ASSERT_FALSE(reply.ok()) << c.error;
        EXPECT_EQ(reply.error().message, c.error);
    }
    // None of them reached the stores.
    EXPECT_TRUE(QDir(dir_.path()).isEmpty());
    // If the checks ran after the handler, the load case with a valid path and a bad autoSave
    // would have loaded a.json. length still reports the store as not loaded.
    EXPECT_EQ(stores_.length("a.json").error().message, "store not loaded: a.json");
}

TEST_F(StoreCommandsTest, LoadReportsInvalidPaths) {
    // The registry accepts this path as a string, and load itself refuses it because it leaves the
    // store folder.
    const auto reply = call("plugin:store|load", QJsonObject{{"path", "../auth.json"}});
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().message, "invalid store path: ../auth.json");
}

}  // namespace
}  // namespace zelta::plugins
