/*
 * Serves the call-session HTTP routes, realtime events and the timer sweep. Each entry point
 * validates the id, checks chat membership through chats::chat_for and then reads or changes the
 * call repository. Changes run in an Immediate writer transaction, mostly through in_writer, and
 * gather their events in an Announcements that is sent only after the commit. Every end of a
 * session goes through finish, which announces it and can add a missed-call message; leave_locked
 * uses leave_outcome to decide whether a leave ends the session. sweep_calls makes three passes,
 * each candidate in its own transaction and read again first.
 */
#include "handlers/calls/calls.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <utility>

#include "common/realtime_events.h"
#include "db/call_repository.h"
#include "db/chat_repository.h"
#include "db/message_repository.h"
#include "db/store.h"
#include "handlers/auth/tokens.h"
#include "handlers/calls/call_errors.h"
#include "handlers/calls/call_json.h"
#include "handlers/calls/call_wire.h"
#include "handlers/chats/announcements.h"
#include "handlers/chats/chat_errors.h"
#include "handlers/chats/chat_json.h"
#include "handlers/chats/chats.h"
#include "net/log.h"

namespace zelta::calls {

namespace {

using chats::Announcements;
using chats::ChatContext;
using chats::refusal;

// The chat, when the caller is a member and it may have calls.
Result<db::ChatRecord> call_chat_for(ChatContext& ctx, const auth::Principal& caller,
                                     std::string_view chatId) {
    // The id is checked before any store read, so a malformed id is refused as 400 rather than
    // looked up.
    if (!valid_id(chatId)) {
        return refusal(ErrorCode::BadRequest, errors::kBadChatId);
    }
    // chats::chat_for refuses a caller who is not a member, and ZELTA_TRY_ASSIGN returns that
    // refusal unchanged.
    ZELTA_TRY_ASSIGN(auto chat, chats::chat_for(ctx, caller, chatId, chats::ChatAction::Read));
    // This check runs after membership, so a non-member of an assistant chat gets chat_for's
    // refusal, not this one.
    if (chat.type == db::ChatType::Assistant) {
        return refusal(ErrorCode::BadRequest, errors::kNoCallsInAssistantChats);
    }
    return chat;
}

// The session, when the caller is a member of its chat.
Result<db::CallRecord> call_for(ChatContext& ctx, const auth::Principal& caller,
                                std::string_view callId) {
    if (!valid_id(callId)) {
        return refusal(ErrorCode::BadRequest, errors::kBadCallId);
    }
    // chats::found turns an absent record into the kCallNotFound refusal.
    ZELTA_TRY_ASSIGN(auto session,
                     chats::found(ctx.store.calls().find(callId), errors::kCallNotFound));
    // The chat itself is unused; the call is made only for its refusal when the caller is not a
    // member of the session's chat. Ended sessions pass this check.
    ZELTA_TRY_ASSIGN([[maybe_unused]] const auto chat,
                     chats::chat_for(ctx, caller, session.chatId, chats::ChatAction::Read));
    return session;
}

// Like call_for, and then Conflict when the session is no longer running.
Result<db::CallRecord> running_call_for(ChatContext& ctx, const auth::Principal& caller,
                                        std::string_view callId) {
    ZELTA_TRY_ASSIGN(auto session, call_for(ctx, caller, callId));
    if (session.status != db::CallStatus::Running) {
        return refusal(ErrorCode::Conflict, errors::kCallNotRunning);
    }
    return session;
}

// The participant rows are filtered through current_participants before they are put in the view.
Result<CallView> view_of(ChatContext& ctx, db::CallRecord session) {
    ZELTA_TRY_ASSIGN(const auto participants, ctx.store.calls().participants(session.id));
    return CallView{.session = std::move(session),
                    .participants = current_participants(participants)};
}

// The missed-call notice a session leaves in its chat, written as by its caller.
Result<void> add_missed_call_message(ChatContext& ctx, Announcements& news,
                                     const db::CallRecord& session) {
    // A single clock reading is used, so createdAt and updatedAt are equal.
    const auto now = ctx.clock.now();
    // The message is attributed to the session's creator and has empty content; its metadata holds
    // only the call id, serialized as a JSON object under "callId".
    const db::MessageRecord stored{
        .id = auth::new_id(ctx.random),
        .chatId = session.chatId,
        .userId = session.createdBy,
        .content = "",
        .type = std::string(wire::kCallMissedType),
        .metadata = boost::json::serialize(boost::json::object{{wire::kCallId, session.id}}),
        .replyToId = std::nullopt,
        .createdAt = now,
        .updatedAt = now,
        .editedAt = std::nullopt};
    // The message is stored before its view is built, in the same transaction, so a failure in
    // either step undoes both.
    ZELTA_TRY(ctx.store.messages().insert(stored));
    ZELTA_TRY_ASSIGN(const auto view, chats::new_message_view(ctx, stored));
    return news.to_members(ctx, session.chatId, events::kMessageNew, chats::message_json(view));
}

// Ends the running session and gathers its announcements; false, with nothing gathered, when it
// had ended already. Inside the caller's writer transaction.
Result<bool> finish(ChatContext& ctx, Announcements& news, const std::string& callId,
                    std::optional<std::string_view> endedBy, std::string_view reason, bool missed) {
    // The store's end reports whether this call made the change. When it returns false, the
    // session had already ended and nothing is announced, so a second end is harmless.
    ZELTA_TRY_ASSIGN(const bool ended,
                     ctx.store.calls().end(callId, ctx.clock.now(), endedBy, reason));
    if (!ended) {
        return false;
    }
    // The session is read again after the end, so the announcement carries the record as ended.
    ZELTA_TRY_ASSIGN(auto session,
                     chats::found(ctx.store.calls().find(callId), errors::kCallNotFound));
    ZELTA_TRY_ASSIGN(const auto view, view_of(ctx, session));
    ZELTA_TRY(
        news.to_members(ctx, session.chatId, events::kCallSessionEnded, session_ended_json(view)));
    // Only report_missed and the unanswered pass of the sweep pass true here.
    if (missed) {
        ZELTA_TRY(add_missed_call_message(ctx, news, session));
    }
    return true;
}

// How a leave is to be taken: see leave_outcome().
struct Leave {
    // Set from whether the leave request carried a reason.
    bool hungUp = false;
    // The user has been gone for the grace already (the timers took them out): a session they
    // leave empty ends now rather than after another grace.
    bool endIfEmptied = false;
    // Who is named as having ended the session, when it ends.
    std::optional<std::string_view> endedBy{};
};

// `userId` leaves the running session. Inside the caller's writer transaction.
Result<void> leave_locked(ChatContext& ctx, Announcements& news, const db::CallRecord& session,
                          const std::string& userId, const Leave& leave) {
    // wasIn is false when the user was not in the session, for example on a second leave.
    ZELTA_TRY_ASSIGN(const bool wasIn,
                     ctx.store.calls().leave(session.id, userId, ctx.clock.now()));
    // The view is read after the leave, so its participants no longer include the leaver.
    ZELTA_TRY_ASSIGN(const auto view, view_of(ctx, session));
    // The leave is announced only when it removed the user. The outcome is still evaluated either
    // way.
    if (wasIn) {
        ZELTA_TRY(news.to_members(ctx, session.chatId, events::kCallParticipantLeft,
                                  participants_json(view)));
    }
    std::optional<std::string_view> reason;
    // leave_outcome gets whether the user was in, how many remain and whether they hung up. A
    // reason is set only for EndsSession, or for Emptied when endIfEmptied is set; otherwise the
    // session stays running.
    switch (leave_outcome(wasIn, view.participants.size(), leave.hungUp)) {
        case LeaveOutcome::NotIn:
        case LeaveOutcome::Left:
            break;
        case LeaveOutcome::Emptied:
            // Otherwise the timers end it once the grace has passed with no one back.
            if (leave.endIfEmptied) {
                reason = end_reasons::kAllLeft;
            }
            break;
        case LeaveOutcome::EndsSession:
            reason = end_reasons::kHungUp;
            break;
    }
    // finish's result is ignored: when another instance ended the session first, it returns false
    // and this leave has nothing more to do.
    if (reason) {
        ZELTA_TRY_ASSIGN([[maybe_unused]] const bool ended,
                         finish(ctx, news, session.id, leave.endedBy, *reason, false));
    }
    return {};
}

// Runs `work(Announcements&)` in a writer transaction and sends what it gathered once committed.
template <typename Work>
Result<void> in_writer(ChatContext& ctx, Work work) {
    // An Immediate transaction takes the writer lock at the start. An error from work or from the
    // commit returns early, before news is sent.
    ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
    Announcements news;
    ZELTA_TRY(work(news));
    ZELTA_TRY(tx->commit());
    news.send(ctx.events);
    return {};
}

// Writes a warning line such as "calls: cannot end an unanswered call: <message> (<detail>)",
// leaving out the parentheses when the detail is empty.
void log_sweep_failure(std::string_view what, const Error& error) {
    net::log_line(net::LogLevel::Warn, "calls: cannot " + std::string(what) + ": " + error.message +
                                           (error.detail.empty() ? "" : " (" + error.detail + ")"));
}

}  // namespace

// Membership is checked inside the transaction that creates the session.
Result<CallView> start_call(ChatContext& ctx, const auth::Principal& caller,
                            std::string_view chatId) {
    ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
    ZELTA_TRY_ASSIGN(const auto chat, call_chat_for(ctx, caller, chatId));
    const db::CallRecord candidate{.id = auth::new_id(ctx.random),
                                   .chatId = chat.id,
                                   .status = db::CallStatus::Running,
                                   .createdBy = caller.userId,
                                   .createdAt = ctx.clock.now()};
    // start either inserts the candidate or hands back the running session; started.created says
    // which. With two concurrent starts, only one creates and announces.
    ZELTA_TRY_ASSIGN(auto started, ctx.store.calls().start(candidate));
    ZELTA_TRY_ASSIGN(auto view, view_of(ctx, std::move(started.session)));
    Announcements news;
    if (started.created) {
        // The actor's user record is read only when there is a creation to announce.
        ZELTA_TRY_ASSIGN(const auto actor, ctx.user(caller.userId));
        ZELTA_TRY(news.to_members(ctx, chat.id, events::kCallSessionStarted,
                                  session_started_json(view, actor)));
    }
    ZELTA_TRY(tx->commit());
    news.send(ctx.events);
    return view;
}

// A read-only path: no transaction and no announcements.
Result<std::optional<CallView>> active_call(ChatContext& ctx, const auth::Principal& caller,
                                            std::string_view chatId) {
    ZELTA_TRY_ASSIGN(const auto chat, call_chat_for(ctx, caller, chatId));
    ZELTA_TRY_ASSIGN(auto running, ctx.store.calls().running_in_chat(chat.id));
    if (!running) {
        return std::optional<CallView>();
    }
    ZELTA_TRY_ASSIGN(auto view, view_of(ctx, std::move(*running)));
    return std::optional<CallView>(std::move(view));
}

Result<CallView> get_call(ChatContext& ctx, const auth::Principal& caller,
                          std::string_view callId) {
    ZELTA_TRY_ASSIGN(auto session, call_for(ctx, caller, callId));
    return view_of(ctx, std::move(session));
}

// Only membership and the running status are checked; the token is not tied to the call.
Result<std::string> issue_join_token(ChatContext& ctx, const auth::Principal& caller,
                                     std::string_view callId) {
    ZELTA_TRY_ASSIGN([[maybe_unused]] const auto session, running_call_for(ctx, caller, callId));
    return auth::new_token(ctx.random);
}

// The id is captured out of the lambda, so the answer is read after the commit. If the session had
// already ended, finish changes nothing and the stored record is returned unchanged.
Result<CallView> end_call(ChatContext& ctx, const auth::Principal& caller,
                          std::string_view callId) {
    std::string id;
    ZELTA_TRY(in_writer(ctx, [&](Announcements& news) -> Result<void> {
        ZELTA_TRY_ASSIGN(const auto session, call_for(ctx, caller, callId));
        id = session.id;
        ZELTA_TRY_ASSIGN([[maybe_unused]] const bool ended,
                         finish(ctx, news, session.id, caller.userId, end_reasons::kEnded, false));
        return {};
    }));
    // This read runs outside the writer transaction, after the commit.
    ZELTA_TRY_ASSIGN(auto session, chats::found(ctx.store.calls().find(id), errors::kCallNotFound));
    return view_of(ctx, std::move(session));
}

// The caller gets the sync even when join reports they were already in, so a rejoin still receives
// the participant list.
Result<void> join_call(ChatContext& ctx, const auth::Principal& caller, std::string_view callId) {
    return in_writer(ctx, [&](Announcements& news) -> Result<void> {
        ZELTA_TRY_ASSIGN(const auto session, running_call_for(ctx, caller, callId));
        ZELTA_TRY_ASSIGN(const bool joined,
                         ctx.store.calls().join(session.id, caller.userId, ctx.clock.now()));
        ZELTA_TRY_ASSIGN(const auto view, view_of(ctx, session));
        const auto payload = participants_json(view);
        news.to_user(caller.userId, events::kCallParticipantsSync, payload);
        if (joined) {
            ZELTA_TRY(
                news.to_members(ctx, session.chatId, events::kCallParticipantJoined, payload));
        }
        return {};
    });
}

// With endIfEmptied false, a leave without a reason that empties the session leaves it running;
// the sweep's deserted pass ends it later.
Result<void> leave_call(ChatContext& ctx, const auth::Principal& caller,
                        const LeaveRequest& request) {
    return in_writer(ctx, [&](Announcements& news) -> Result<void> {
        ZELTA_TRY_ASSIGN(const auto session, call_for(ctx, caller, request.callId));
        // Leaving a call that has ended already is done.
        if (session.status != db::CallStatus::Running) {
            return {};
        }
        return leave_locked(ctx, news, session, caller.userId,
                            {.hungUp = request.reason.has_value(),
                             .endIfEmptied = false,
                             .endedBy = caller.userId});
    });
}

// ends_as_missed decides from the session, every participant row and the caller; when it refuses,
// nothing changes and nothing is announced.
Result<void> report_missed(ChatContext& ctx, const auth::Principal& caller,
                           std::string_view callId) {
    return in_writer(ctx, [&](Announcements& news) -> Result<void> {
        ZELTA_TRY_ASSIGN(const auto session, call_for(ctx, caller, callId));
        ZELTA_TRY_ASSIGN(const auto participants, ctx.store.calls().participants(session.id));
        if (!ends_as_missed(session, participants, caller.userId)) {
            return {};
        }
        // The caller is recorded as endedBy, and missed is true, so the chat gets the missed-call
        // message.
        ZELTA_TRY_ASSIGN([[maybe_unused]] const bool ended,
                         finish(ctx, news, session.id, caller.userId, end_reasons::kMissed, true));
        return {};
    });
}

// Nothing is stored and no transaction is opened: the mute flags are only relayed.
Result<void> relay_media_state(ChatContext& ctx, const auth::Principal& caller,
                               const MediaStateRequest& request) {
    ZELTA_TRY_ASSIGN(const auto session, running_call_for(ctx, caller, request.callId));
    Announcements news;
    ZELTA_TRY(news.to_members(ctx, session.chatId, events::kCallMediaState,
                              media_state_json(request, caller.userId)));
    news.send(ctx.events);
    return {};
}

// No caller and no membership check. An invalid id or a missing record yields none, not an error.
Result<std::optional<std::string>> running_call_chat(ChatContext& ctx, std::string_view callId) {
    if (!valid_id(callId)) {
        return std::optional<std::string>();
    }
    ZELTA_TRY_ASSIGN(const auto session, ctx.store.calls().find(callId));
    if (!session || session->status != db::CallStatus::Running) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(session->chatId);
}

// One clock reading serves all three passes; each pass's cutoff is now minus a timer.
Result<void> sweep_calls(ChatContext& ctx, const CallTimers& timers) {
    const auto now = ctx.clock.now();
    // The candidates are listed outside any writer transaction, so each is checked again inside
    // its own.
    ZELTA_TRY_ASSIGN(const auto unanswered, ctx.store.calls().unanswered(now - timers.unanswered));
    for (const auto& candidate : unanswered) {
        // Each candidate has its own transaction, and a failure is logged while the loop goes on.
        // Only the three listing queries can fail the whole sweep.
        auto done = in_writer(ctx, [&](Announcements& news) -> Result<void> {
            // Read again under the writer lock: someone may have joined or ended it meanwhile.
            ZELTA_TRY_ASSIGN(const auto session, ctx.store.calls().find(candidate.id));
            ZELTA_TRY_ASSIGN(const auto participants, ctx.store.calls().participants(candidate.id));
            if (!session || session->status != db::CallStatus::Running || answered(participants)) {
                return {};
            }
            ZELTA_TRY_ASSIGN(
                [[maybe_unused]] const bool ended,
                finish(ctx, news, candidate.id, std::nullopt, end_reasons::kUnanswered, true));
            return {};
        });
        if (!done) {
            log_sweep_failure("end an unanswered call", done.error());
        }
    }
    // This runs after the unanswered pass, so a session ended there is no longer running and is
    // skipped here.
    ZELTA_TRY_ASSIGN(const auto deserted, ctx.store.calls().deserted(now - timers.grace));
    for (const auto& candidate : deserted) {
        auto done = in_writer(ctx, [&](Announcements& news) -> Result<void> {
            // Read again under the writer lock: someone may have come back meanwhile.
            ZELTA_TRY_ASSIGN(const auto session, ctx.store.calls().find(candidate.id));
            ZELTA_TRY_ASSIGN(const auto participants, ctx.store.calls().participants(candidate.id));
            if (!session || session->status != db::CallStatus::Running ||
                !current_participants(participants).empty()) {
                return {};
            }
            ZELTA_TRY_ASSIGN(
                [[maybe_unused]] const bool ended,
                finish(ctx, news, candidate.id, std::nullopt, end_reasons::kAllLeft, false));
            return {};
        });
        if (!done) {
            log_sweep_failure("end a call everyone left", done.error());
        }
    }
    // Absent participants are taken out with endIfEmptied set, so a session they leave empty ends
    // at once, with no one named as endedBy.
    ZELTA_TRY_ASSIGN(const auto absent, ctx.store.calls().absent_participants(now - timers.grace));
    for (const auto& participant : absent) {
        auto done = in_writer(ctx, [&](Announcements& news) -> Result<void> {
            // Only the session's running status is checked again here; the leave itself reports
            // whether the user was still in.
            ZELTA_TRY_ASSIGN(const auto session, ctx.store.calls().find(participant.callId));
            if (!session || session->status != db::CallStatus::Running) {
                return {};
            }
            return leave_locked(ctx, news, *session, participant.userId,
                                {.hungUp = false, .endIfEmptied = true, .endedBy = std::nullopt});
        });
        if (!done) {
            log_sweep_failure("take a disconnected participant out of a call", done.error());
        }
    }
    return {};
}

}  // namespace zelta::calls
