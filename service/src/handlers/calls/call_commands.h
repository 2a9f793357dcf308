#pragma once

#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "handlers/calls/call_rules.h"
#include "handlers/chats/chat_context.h"

// The call events a user's realtime socket sends, and the service's call timers, each on a store
// of its own. Thread-safe.
namespace zelta::calls {

// "call:join", "call:leave", "call:missed" or "call:media-state" from the user's socket, its
// payload as the client sent it (null when there is none). A refusal's message is the text the
// client is shown.
[[nodiscard]] Result<void> call_command(chats::ChatServices& services, std::string_view userId,
                                        std::string_view event, const boost::json::value& payload);

// The chat of a running session (see running_call_chat()).
[[nodiscard]] Result<std::optional<std::string>> running_call_chat_command(
    chats::ChatServices& services, std::string_view callId);

// One run of the call timers (see sweep_calls()).
[[nodiscard]] Result<void> sweep_calls_command(chats::ChatServices& services,
                                               const CallTimers& timers);

}  // namespace zelta::calls
