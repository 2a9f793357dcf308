#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "handlers/auth/auth_types.h"
#include "handlers/calls/call_rules.h"
#include "handlers/calls/call_types.h"
#include "handlers/chats/chat_context.h"

// Call sessions: one running session per chat, who is in it, and how it ends. Only a chat's
// members reach its calls (403), and assistant chats have none (400). Every change is announced to
// the chat's members after it is committed; a change that did not happen (a second end, a
// second leave) announces nothing, so that whichever instance or timer comes second is harmless.
namespace zelta::calls {

// ---- HTTP ----

// POST /calls/chats/{chatId}/session: the chat's running session, created when it has none. Only
// a creation is announced ("call:session-started"); of two members starting at once, one creates
// and both get that session.
[[nodiscard]] Result<CallView> start_call(chats::ChatContext& ctx, const auth::Principal& caller,
                                          std::string_view chatId);
// GET /calls/chats/{chatId}/active: the running session, or none.
[[nodiscard]] Result<std::optional<CallView>> active_call(chats::ChatContext& ctx,
                                                          const auth::Principal& caller,
                                                          std::string_view chatId);
// GET /calls/{callId}: any session of the caller's chats, running or ended.
[[nodiscard]] Result<CallView> get_call(chats::ChatContext& ctx, const auth::Principal& caller,
                                        std::string_view callId);
// POST /calls/{callId}/join-token: a fresh opaque token for a running session (409 once ended).
// It is random and stored nowhere: nothing on the service accepts it, so there is nothing to
// steal from the database.
[[nodiscard]] Result<std::string> issue_join_token(chats::ChatContext& ctx,
                                                   const auth::Principal& caller,
                                                   std::string_view callId);
// POST /calls/{callId}/end: ends a running session ("call:session-ended"); ending an ended one
// answers it unchanged and announces nothing.
[[nodiscard]] Result<CallView> end_call(chats::ChatContext& ctx, const auth::Principal& caller,
                                        std::string_view callId);

// ---- Realtime ----

// "call:join": the caller is in the running session. They get "call:participants-sync"; the
// members get "call:participant-joined" when they were not in it yet.
[[nodiscard]] Result<void> join_call(chats::ChatContext& ctx, const auth::Principal& caller,
                                     std::string_view callId);
// "call:leave": the caller left ("call:participant-left"). With a reason their media session
// ended (a hang-up, the client's time limit) and the session ends for everyone at once; without
// one, a session they leave empty ends once the grace has passed with no one back in it.
[[nodiscard]] Result<void> leave_call(chats::ChatContext& ctx, const auth::Principal& caller,
                                      const LeaveRequest& request);
// "call:missed": a callee's prompt timed out. A running session nobody answered ends, and one
// "call_missed" message by its caller is added to the chat ("message:new"). Otherwise nothing.
[[nodiscard]] Result<void> report_missed(chats::ChatContext& ctx, const auth::Principal& caller,
                                         std::string_view callId);
// "call:media-state": the caller's mute flags go to the members of the running session's chat,
// with the caller's `userId`.
[[nodiscard]] Result<void> relay_media_state(chats::ChatContext& ctx, const auth::Principal& caller,
                                             const MediaStateRequest& request);

// The chat of a running session, none when there is no such session or it has ended: the media
// signalling of a call passes between that chat's members only.
[[nodiscard]] Result<std::optional<std::string>> running_call_chat(chats::ChatContext& ctx,
                                                                   std::string_view callId);

// ---- Timers ----

// Ends as missed every running session nobody answered within `timers.unanswered`, ends the
// sessions everyone left at least `timers.grace` ago, and takes out of their sessions the
// participants who have had no connection for `timers.grace` (on any instance: the stored presence
// says; a session they leave empty ends at once). Every instance may run it at any time: each
// change is a conditional write that only one of them makes.
[[nodiscard]] Result<void> sweep_calls(chats::ChatContext& ctx, const CallTimers& timers);

}  // namespace zelta::calls
