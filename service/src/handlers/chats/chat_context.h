#pragma once

#include <boost/json/object.hpp>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/clock.h"
#include "common/random.h"
#include "common/result.h"
#include "db/store.h"
#include "db/user_repository.h"
#include "handlers/auth/auth_context.h"
#include "handlers/auth/auth_types.h"
#include "handlers/auth/sessions.h"

namespace zelta::chats {

// How the chat handlers reach connected clients, without seeing sockets. Each may be called from
// any thread; called only after the change they announce is committed.
struct ChatEvents {
    // Sends one event to every device of each of the users.
    std::function<void(const std::vector<std::string>& userIds, std::string_view event,
                       boost::json::object)>
        to_users = [](const std::vector<std::string>&, std::string_view, boost::json::object) {};
    // The user is no longer a member: their devices stop following the chat's room.
    std::function<void(std::string_view chatId, std::string_view userId)> left_chat =
        [](std::string_view, std::string_view) {};
};

// Everything the chat and message handlers use for one request. The store is the calling
// thread's; the rest may be shared. User records read during the request are kept, so that a page
// of messages by two people reads two users.
class ChatContext {
public:
    ChatContext(db::Store& store, const Clock& clock, RandomSource& random,
                const ChatEvents& events)
        : store(store), clock(clock), random(random), events(events) {}

    [[nodiscard]] Result<std::optional<db::UserRecord>> user(const std::string& userId);

    db::Store& store;
    const Clock& clock;
    RandomSource& random;
    const ChatEvents& events;

private:
    std::map<std::string, std::optional<db::UserRecord>, std::less<>> users_;
};

// The long-lived parts behind the chat routes, shared by every thread.
struct ChatServices {
    auth::AuthServices& auth;
    ChatEvents events{};

    // Runs `work(ChatContext&, const auth::Principal&)` for a request that must carry a valid
    // access token, on one borrowed store.
    template <typename Work>
    auto as_caller(std::optional<std::string_view> authorization, Work&& work)
        -> decltype(work(std::declval<ChatContext&>(), std::declval<const auth::Principal&>())) {
        return auth.with_context([&](auth::AuthContext& authCtx)
                                     -> decltype(work(std::declval<ChatContext&>(),
                                                      std::declval<const auth::Principal&>())) {
            auto caller = auth::authenticate(authCtx, authorization);
            if (!caller) {
                return caller.error();
            }
            ChatContext ctx(authCtx.store, auth.clock, auth.random, events);
            return work(ctx, caller.value());
        });
    }

    // The same for a user signed in elsewhere: a realtime socket checked its access token when
    // it connected. The caller carries the user id only.
    template <typename Work>
    auto as_user(std::string_view userId, Work&& work)
        -> decltype(work(std::declval<ChatContext&>(), std::declval<const auth::Principal&>())) {
        const auth::Principal caller{.userId = std::string(userId)};
        return anonymous([&](ChatContext& ctx) { return work(ctx, caller); });
    }

    // The same without a signed-in caller (public share pages).
    template <typename Work>
    auto anonymous(Work&& work) -> decltype(work(std::declval<ChatContext&>())) {
        return auth.with_context(
            [&](auth::AuthContext& authCtx) -> decltype(work(std::declval<ChatContext&>())) {
                ChatContext ctx(authCtx.store, auth.clock, auth.random, events);
                return work(ctx);
            });
    }
};

}  // namespace zelta::chats
