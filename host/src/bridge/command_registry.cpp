/*
 * Implements the command table and the argument check that runs before every handler. dispatch
 * looks up the name, runs check_arguments against the command's ArgSpec list, and only then calls
 * the handler with the arguments as a QJsonObject. Every failure on that path, including a
 * std::exception thrown by the handler, reaches the caller as an Error through the same Reply.
 * has_type and is_byte give each ArgType its JSON test, and type_name gives the wording used in
 * error text.
 */
#include "bridge/command_registry.h"

#include <QJsonArray>
#include <exception>
#include <optional>
#include <stdexcept>

namespace zelta::bridge {
namespace {

// Wording for the "key %2 must be %3" error; the return after the switch covers enum values
// outside the listed cases.
const char* type_name(ArgType type) {
    switch (type) {
        case ArgType::String:
            return "a string";
        case ArgType::Boolean:
            return "a boolean";
        case ArgType::Bytes:
            return "an array of bytes";
        case ArgType::Object:
            return "an object";
        case ArgType::Any:
            return "a JSON value";
    }
    return "a JSON value";
}

// An element counts as a byte only if it is a whole number from 0 to 255: 3.5, 256 and -1 all
// fail. The range test runs first, so the int cast only sees values that fit.
bool is_byte(const QJsonValue& value) {
    if (!value.isDouble()) {
        return false;
    }
    const double number = value.toDouble();
    return number >= 0 && number <= 255 && number == static_cast<double>(static_cast<int>(number));
}

bool has_type(const QJsonValue& value, ArgType type) {
    switch (type) {
        case ArgType::String:
            return value.isString();
        case ArgType::Boolean:
            return value.isBool();
        // Every element must be a byte, so an empty array passes and is read as zero bytes.
        case ArgType::Bytes: {
            if (!value.isArray()) {
                return false;
            }
            const QJsonArray array = value.toArray();
            for (const QJsonValue& element : array) {
                if (!is_byte(element)) {
                    return false;
                }
            }
            return true;
        }
        case ArgType::Object:
            return value.isObject();
        case ArgType::Any:
            // Null counts as present for Any; only a missing value fails.
            return !value.isUndefined();
    }
    return false;
}

}  // namespace

void CommandRegistry::add(CommandSpec spec) {
    // The name is copied before spec is moved into the map, because the error message still needs
    // it.
    const QString name = spec.name;
    const auto [it, inserted] = commands_.emplace(name, std::move(spec));
    // On a duplicate, emplace leaves the first registration in place, and the throw reports the
    // clash.
    if (!inserted) {
        throw std::logic_error("command registered twice: " + name.toStdString());
    }
}

std::vector<QString> CommandRegistry::names() const {
    std::vector<QString> out;
    out.reserve(commands_.size());
    // std::map keeps its keys sorted, so the names come out in QString order and not in the order
    // they were added.
    for (const auto& [name, spec] : commands_) {
        out.push_back(name);
    }
    return out;
}

std::optional<QString> check_arguments(const CommandSpec& spec, const QJsonValue& args) {
    // Commands without arguments accept an absent or null argument object.
    if (args.isUndefined() || args.isNull()) {
        // An absent or null argument object passes only if every declared key is optional.
        for (const ArgSpec& arg : spec.args) {
            if (arg.required) {
                return QStringLiteral("invalid args for command %1: missing required key %2")
                    .arg(spec.name, arg.key);
            }
        }
        return std::nullopt;
    }
    if (!args.isObject()) {
        return QStringLiteral("invalid args for command %1: expected an object of named arguments")
            .arg(spec.name);
    }
    const QJsonObject object = args.toObject();
    // Only declared keys are checked; extra keys in the object are ignored.
    for (const ArgSpec& arg : spec.args) {
        const auto it = object.constFind(arg.key);
        // An optional key may be absent or null.
        if (it == object.constEnd() || (!arg.required && it->isNull())) {
            if (arg.required) {
                return QStringLiteral("invalid args for command %1: missing required key %2")
                    .arg(spec.name, arg.key);
            }
            continue;
        }
        if (!has_type(*it, arg.type)) {
            return QStringLiteral("invalid args for command %1: key %2 must be %3")
                .arg(spec.name, arg.key, QString::fromLatin1(type_name(arg.type)));
        }
    }
    return std::nullopt;
}

// Each element becomes one char, so 255 is stored as byte 0xFF. A missing key gives an empty array
// and so empty bytes.
QByteArray bytes_argument(const QJsonObject& args, const QString& key) {
    const QJsonArray array = args.value(key).toArray();
    QByteArray bytes;
    bytes.reserve(array.size());
    for (const QJsonValue& element : array) {
        bytes.append(static_cast<char>(element.toInt()));
    }
    return bytes;
}

void CommandRegistry::dispatch(const CallContext& caller, const QString& name,
                               const QJsonValue& args, Reply reply) const {
    const auto it = commands_.find(name);
    if (it == commands_.end()) {
        reply(Error{QStringLiteral("command %1 not found").arg(name).toStdString()});
        return;
    }
    // The handler never runs with bad arguments, which lets handlers read required keys without
    // checking them.
    if (const auto problem = check_arguments(it->second, args)) {
        reply(Error{problem->toStdString()});
        return;
    }
    // Exceptions stop here: a throwing handler becomes an error reply instead
    // of unwinding through the Qt event loop.
    try {
        // An absent or null args value, which check_arguments allows, reaches the handler as an
        // empty object.
        it->second.run(caller, args.toObject(), reply);
    } catch (const std::exception& e) {
        reply(Error{std::string("command failed: ") + e.what()});
    }
}

}  // namespace zelta::bridge
