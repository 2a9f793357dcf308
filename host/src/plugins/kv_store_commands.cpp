/*
 * Exposes KeyValueStores over the command bridge. Each "plugin:store|…" name gets an argument spec
 * that the registry checks, and a handler that reads path, key and value from the JSON arguments,
 * calls the matching store method and turns its Result into a reply. The answer helpers send the
 * error of a failed Result; otherwise they send its value as JSON, or null for methods that return
 * nothing. Every handler except load replies before it returns, while load hands the reply to the
 * store's completion callback. The handlers keep a reference to the stores.
 */
#include "plugins/kv_store_commands.h"

#include <QJsonArray>
#include <QJsonObject>
#include <utility>

#include "bridge/command_registry.h"
#include "plugins/kv_store.h"

namespace zelta::plugins {
namespace {

using bridge::ArgSpec;
using bridge::ArgType;
using bridge::CallContext;
using bridge::CommandSpec;
using bridge::Reply;

// Command names as the registry matches them. The part after the bar names the operation; "delete"
// maps to KeyValueStores::remove.
constexpr char kLoad[] = "plugin:store|load";
constexpr char kGet[] = "plugin:store|get";
constexpr char kSet[] = "plugin:store|set";
constexpr char kDelete[] = "plugin:store|delete";
constexpr char kHas[] = "plugin:store|has";
constexpr char kKeys[] = "plugin:store|keys";
constexpr char kEntries[] = "plugin:store|entries";
constexpr char kLength[] = "plugin:store|length";
constexpr char kClear[] = "plugin:store|clear";
constexpr char kReset[] = "plugin:store|reset";
constexpr char kReload[] = "plugin:store|reload";
constexpr char kSave[] = "plugin:store|save";

// Shared specs for the two string arguments. The registry rejects a call whose path or key is
// missing or not a string before any handler runs, so path_of and key_of only see strings.
const ArgSpec kPathArg{QStringLiteral("path"), ArgType::String};
const ArgSpec kKeyArg{QStringLiteral("key"), ArgType::String};

QString path_of(const QJsonObject& args) { return args.value(QLatin1String("path")).toString(); }
QString key_of(const QJsonObject& args) { return args.value(QLatin1String("key")).toString(); }

// Answers `result` converted to JSON by `toJson`, or its error.
template <typename T, typename ToJson>
void answer(const Reply& reply, Result<T> result, ToJson toJson) {
    if (!result) {
        reply(result.error());
        return;
    }
    // Whatever toJson returns (an object, array, bool or number) is wrapped in a QJsonValue to
    // form the reply.
    reply(QJsonValue(toJson(std::move(result).value())));
}

// Does the same as answer for methods without a value: success replies with a default QJsonValue,
// which is JSON null.
void answer_null(const Reply& reply, Result<void> result) {
    if (!result) {
        reply(result.error());
        return;
    }
    reply(QJsonValue());
}

// A command on a store that answers null.
CommandSpec store_action(const char* name, Result<void> (KeyValueStores::*action)(const QString&),
                         KeyValueStores& stores) {
    // Builds the spec for commands that take only a path and answer null. The handler calls the
    // given member through the pointer on the captured stores, so clear, reset, reload and save
    // share one handler shape.
    return {QString::fromLatin1(name),
            {kPathArg},
            [&stores, action](const CallContext&, const QJsonObject& args, Reply reply) {
                answer_null(reply, (stores.*action)(path_of(args)));
            }};
}

}  // namespace

void register_kv_store_commands(bridge::CommandRegistry& registry, KeyValueStores& stores) {
    registry.add({QString::fromLatin1(kLoad),
                  {kPathArg, {QStringLiteral("autoSave"), ArgType::Boolean, false}},
                  [&stores](const CallContext&, const QJsonObject& args, Reply reply) {
                      // autoSave is optional, and toBool(true) makes an absent value mean true. A
                      // present value that is not a boolean has already been rejected by the
                      // registry.
                      const bool autoSave = args.value(QLatin1String("autoSave")).toBool(true);
                      // The reply is moved into the completion callback because load may finish
                      // after this handler returns, once the data key is known. The callback
                      // answers null or the load error.
                      stores.load(path_of(args), autoSave,
                                  [reply = std::move(reply)](Result<void> loaded) {
                                      answer_null(reply, std::move(loaded));
                                  });
                  }});

    registry.add({QString::fromLatin1(kGet),
                  {kPathArg, kKeyArg},
                  [&stores](const CallContext&, const QJsonObject& args, Reply reply) {
                      // get answers {exists, value} so a caller can tell a stored null from a
                      // missing key. A missing key gives exists false and value null.
                      answer(reply, stores.get(path_of(args), key_of(args)), [](StoreLookup found) {
                          return QJsonObject{{QStringLiteral("exists"), found.exists},
                                             {QStringLiteral("value"), found.value}};
                      });
                  }});

    registry.add({QString::fromLatin1(kSet),
                  {kPathArg, kKeyArg, {QStringLiteral("value"), ArgType::Any}},
                  [&stores](const CallContext&, const QJsonObject& args, Reply reply) {
                      answer_null(reply, stores.set(path_of(args), key_of(args),
                                                    args.value(QLatin1String("value"))));
                  }});

    registry.add({QString::fromLatin1(kDelete),
                  {kPathArg, kKeyArg},
                  [&stores](const CallContext&, const QJsonObject& args, Reply reply) {
                      // Answers whether the key was there: true on the first removal, false on a
                      // repeat.
                      answer(reply, stores.remove(path_of(args), key_of(args)),
                             [](bool existed) { return existed; });
                  }});

    registry.add({QString::fromLatin1(kHas),
                  {kPathArg, kKeyArg},
                  [&stores](const CallContext&, const QJsonObject& args, Reply reply) {
                      answer(reply, stores.has(path_of(args), key_of(args)),
                             [](bool present) { return present; });
                  }});

    registry.add({QString::fromLatin1(kKeys),
                  {kPathArg},
                  [&stores](const CallContext&, const QJsonObject& args, Reply reply) {
                      // The key list becomes a JSON array of strings.
                      answer(reply, stores.keys(path_of(args)), [](const QStringList& keys) {
                          return QJsonArray::fromStringList(keys);
                      });
                  }});

    registry.add({QString::fromLatin1(kEntries),
                  {kPathArg},
                  [&stores](const CallContext&, const QJsonObject& args, Reply reply) {
                      // Entries become an array of [key, value] pairs. QJsonObject iterates in key
                      // order, so {user: …, token: …} gives [["token", …], ["user", …]].
                      answer(reply, stores.entries(path_of(args)), [](const QJsonObject& entries) {
                          QJsonArray pairs;
                          for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
                              pairs.append(QJsonArray{it.key(), it.value()});
                          }
                          return pairs;
                      });
                  }});

    registry.add({QString::fromLatin1(kLength),
                  {kPathArg},
                  [&stores](const CallContext&, const QJsonObject& args, Reply reply) {
                      // The count is turned into a double so the reply holds it as a JSON number.
                      answer(reply, stores.length(path_of(args)),
                             [](qsizetype length) { return static_cast<double>(length); });
                  }});

    // The four path-only commands that answer null are all built by store_action, each with its
    // own KeyValueStores member.
    registry.add(store_action(kClear, &KeyValueStores::clear, stores));
    registry.add(store_action(kReset, &KeyValueStores::reset, stores));
    registry.add(store_action(kReload, &KeyValueStores::reload, stores));
    registry.add(store_action(kSave, &KeyValueStores::save, stores));
}

}  // namespace zelta::plugins
