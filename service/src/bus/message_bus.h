#pragma once

#include <functional>
#include <string>

// A channel every service instance publishes to and hears from. The bus carries text and knows
// nothing of what it means; realtime/ gives it meaning.
namespace zelta::bus {

// What the bus's status shows.
struct BusState {
    std::string kind{};     // "redis"
    std::string address{};  // where it is
    bool reachable = false;
    std::string problem{};  // why it is not, when it is not
};

class MessageBus {
public:
    using Listener = std::function<void(std::string message)>;

    virtual ~MessageBus() = default;

    // Sends `message` to every instance on the bus (this one included). Messages published by
    // one instance reach every other in the order published. False when the bus cannot be
    // reached: the message is not sent, and will not be later. Thread-safe.
    virtual bool publish(std::string message) = 0;

    // Called with every message heard, one at a time, on the bus's own thread. Set before the
    // bus starts.
    virtual void on_message(Listener listener) = 0;

    virtual BusState state() const = 0;
};

}  // namespace zelta::bus
