/*
 * Routes a call event from a user's socket to its call rule: the payload is parsed first, so a
 * malformed one is refused with its client text before any store is touched, and only then does
 * ChatServices::as_user run the rule with a context and the caller's principal. The running-call
 * lookup and the timer sweep have no user behind them and run through ChatServices::anonymous
 * instead.
 */
#include "handlers/calls/call_commands.h"

#include "common/realtime_events.h"
#include "handlers/calls/call_json.h"
#include "handlers/calls/calls.h"

namespace zelta::calls {

// The four event names are tested in turn; an event matching none is answered as an internal error
// rather than a bad request.
Result<void> call_command(chats::ChatServices& services, std::string_view userId,
                          std::string_view event, const boost::json::value& payload) {
    if (event == events::kCallJoin) {
        // A parse refusal returns from call_command here, so as_user is never entered for it.
        ZELTA_TRY_ASSIGN(const auto callId, parse_call_ref(payload));
        return services.as_user(userId,
                                [&](chats::ChatContext& ctx, const auth::Principal& caller) {
                                    return join_call(ctx, caller, callId);
                                });
    }
    if (event == events::kCallLeave) {
        ZELTA_TRY_ASSIGN(const auto request, parse_leave(payload));
        return services.as_user(userId,
                                [&](chats::ChatContext& ctx, const auth::Principal& caller) {
                                    return leave_call(ctx, caller, request);
                                });
    }
    if (event == events::kCallMissed) {
        ZELTA_TRY_ASSIGN(const auto callId, parse_call_ref(payload));
        return services.as_user(userId,
                                [&](chats::ChatContext& ctx, const auth::Principal& caller) {
                                    return report_missed(ctx, caller, callId);
                                });
    }
    if (event == events::kCallMediaState) {
        ZELTA_TRY_ASSIGN(const auto request, parse_media_state(payload));
        return services.as_user(userId,
                                [&](chats::ChatContext& ctx, const auth::Principal& caller) {
                                    return relay_media_state(ctx, caller, request);
                                });
    }
    // Reached only for an event name outside the four handled above.
    return internal_error("no call command " + std::string(event));
}

// No principal is involved, so no membership of the chat is checked here; running_call_chat gets
// only the id.
Result<std::optional<std::string>> running_call_chat_command(chats::ChatServices& services,
                                                             std::string_view callId) {
    return services.anonymous(
        [&](chats::ChatContext& ctx) { return running_call_chat(ctx, callId); });
}

// One sweep per call; how often it is called is the caller's business, with sweep_period giving
// the pace.
Result<void> sweep_calls_command(chats::ChatServices& services, const CallTimers& timers) {
    return services.anonymous([&](chats::ChatContext& ctx) { return sweep_calls(ctx, timers); });
}

}  // namespace zelta::calls
