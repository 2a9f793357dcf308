#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "common/result.h"

class QWidget;

namespace zelta::bridge {

// JSON shape an argument must have before a command runs.
enum class ArgType {
    String,
    Boolean,
    Bytes,  // array of integers 0..255, one per byte
    Object,
    Any,  // any JSON value, including null
};

struct ArgSpec {
    QString key;
    ArgType type;
    bool required = true;
};

// Who sent a command: the top-level window whose page called `invoke`.
struct CallContext {
    QPointer<QWidget> window;
    QString windowLabel;
};

// Completes a command exactly once, on the GUI thread: a JSON result
// (null for commands that answer nothing) or the command's error text.
using Reply = std::function<void(Result<QJsonValue>)>;

using CommandHandler =
    std::function<void(const CallContext& caller, const QJsonObject& args, Reply reply)>;

struct CommandSpec {
    QString name;
    std::vector<ArgSpec> args;
    CommandHandler run;
};

// The table of every command a page may invoke. Arguments are checked
// against the command's spec before its handler runs, so handlers can read
// required keys without further checks.
class CommandRegistry {
public:
    // Registers a command once; a second registration of the same name is a
    // programming error.
    void add(CommandSpec spec);

    // Decodes and checks `args`, then runs the command. Unknown commands and
    // bad arguments are answered with an error before anything runs.
    void dispatch(const CallContext& caller, const QString& name, const QJsonValue& args,
                  Reply reply) const;

    bool contains(const QString& name) const { return commands_.count(name) != 0; }
    std::vector<QString> names() const;

private:
    std::map<QString, CommandSpec> commands_;
};

// The argument check on its own: an error text, or nothing when `args`
// satisfies `spec`.
std::optional<QString> check_arguments(const CommandSpec& spec, const QJsonValue& args);

// Bytes argument as raw bytes; only valid after check_arguments passed.
QByteArray bytes_argument(const QJsonObject& args, const QString& key);

}  // namespace zelta::bridge
