/*
 * Wires the chat HTTP API into the router. Each route lambda parses path, query, header or body
 * input, calls one chat service function with the chat context and the authenticated caller, and
 * turns the returned view into JSON with a success status. Nearly all routes go through
 * add_caller_route. The public share view is registered directly with router.add and run through
 * services.anonymous, so it has no caller. The group and channel directories are one route set
 * registered twice, each time with a captured chat type. Deletions and leaves answer a small
 * object holding a single true flag.
 */
#include "handlers/chats/chat_routes.h"

#include <string>
#include <utility>

#include "handlers/chats/caller_route.h"
#include "handlers/chats/chat_json.h"
#include "handlers/chats/chat_wire.h"
#include "handlers/chats/chats.h"
#include "handlers/chats/messages.h"

namespace zelta::chats {

namespace {

namespace http = boost::beast::http;
namespace json = boost::json;
using net::HandlerResult;
using net::RequestContext;
using net::Response;

// Builds a body with exactly one key set to true; callers pass a wire key constant, so the literal
// lives in one place.
Response done(std::string_view what) { return Response::ok(json::object{{what, true}}); }

// Maps each view through the given converter into a JSON array, reserving capacity up front; an
// empty vector yields an empty array.
template <typename View, typename ToJson>
json::value list_json(const std::vector<View>& views, ToJson to_json) {
    json::array out;
    out.reserve(views.size());
    for (const auto& view : views) {
        out.emplace_back(to_json(view));
    }
    return out;
}

void add_chat_and_member_routes(net::Router& router, ChatServices& services) {
    add_caller_route(router, services, http::verb::get, "/api/chats",
                     [](ChatContext& ctx, const auth::Principal& caller,
                        const RequestContext&) -> Result<Response> {
                         ZELTA_TRY_ASSIGN(const auto chats, list_chats(ctx, caller));
                         return Response::ok(list_json(chats, chat_json));
                     });
    add_caller_route(router, services, http::verb::post, "/api/chats",
                     [](ChatContext& ctx, const auth::Principal& caller,
                        const RequestContext& request) -> Result<Response> {
                         // The body is parsed first, and the parsed value is then moved into
                         // create_chat.
                         ZELTA_TRY_ASSIGN(auto parsed, parse_create_chat(request.body));
                         ZELTA_TRY_ASSIGN(const auto chat,
                                          create_chat(ctx, caller, std::move(parsed)));
                         // Creation answers with Response::created, while the direct and assistant
                         // openers below answer with Response::ok.
                         return Response::created(chat_json(chat));
                     });
    add_caller_route(router, services, http::verb::get, "/api/chats/{chatId}",
                     [](ChatContext& ctx, const auth::Principal& caller,
                        const RequestContext& request) -> Result<Response> {
                         ZELTA_TRY_ASSIGN(const auto chat,
                                          get_chat(ctx, caller, request.param("chatId")));
                         return Response::ok(chat_json(chat));
                     });
    add_caller_route(router, services, http::verb::delete_, "/api/chats/{chatId}",
                     [](ChatContext& ctx, const auth::Principal& caller,
                        const RequestContext& request) -> Result<Response> {
                         ZELTA_TRY(delete_chat(ctx, caller, request.param("chatId")));
                         return done(wire::kDeleted);
                     });
    // The target user comes from the path, and the caller's identity comes from the principal.
    add_caller_route(router, services, http::verb::post, "/api/direct-chat/{userId}",
                     [](ChatContext& ctx, const auth::Principal& caller,
                        const RequestContext& request) -> Result<Response> {
                         ZELTA_TRY_ASSIGN(const auto chat,
                                          open_direct_chat(ctx, caller, request.param("userId")));
                         return Response::ok(chat_json(chat));
                     });
    add_caller_route(router, services, http::verb::post, "/api/assistant-chat",
                     [](ChatContext& ctx, const auth::Principal& caller,
                        const RequestContext&) -> Result<Response> {
                         ZELTA_TRY_ASSIGN(const auto chat, open_assistant_chat(ctx, caller));
                         return Response::ok(chat_json(chat));
                     });
    add_caller_route(router, services, http::verb::post, "/api/chats/{chatId}/members",
                     [](ChatContext& ctx, const auth::Principal& caller,
                        const RequestContext& request) -> Result<Response> {
                         // The user to add is read from the body, unlike removal below, which
                         // takes the user id from the path.
                         ZELTA_TRY_ASSIGN(const auto userId, parse_member_user_id(request.body));
                         ZELTA_TRY_ASSIGN(const auto member,
                                          add_member(ctx, caller, request.param("chatId"), userId));
                         return Response::created(member_json(member));
                     });
    add_caller_route(
        router, services, http::verb::delete_, "/api/chats/{chatId}/members/{userId}",
        [](ChatContext& ctx, const auth::Principal& caller,
           const RequestContext& request) -> Result<Response> {
            // One route serves both leaving and removing someone: the service gets both the caller
            // and the path userId, and the reply is the kLeft flag in either case.
            ZELTA_TRY(remove_member(ctx, caller, request.param("chatId"), request.param("userId")));
            return done(wire::kLeft);
        });
    add_caller_route(
        router, services, http::verb::post, "/api/chats/{chatId}/read",
        [](ChatContext& ctx, const auth::Principal& caller,
           const RequestContext& request) -> Result<Response> {
            const auto chatId = request.param("chatId");
            ZELTA_TRY(mark_read(ctx, caller, chatId));
            // The reply is built from the path id and a constant zero unread count; nothing is
            // read back after mark_read.
            return Response::ok(json::object{{wire::kChatId, chatId}, {wire::kUnreadCount, 0}});
        });
}

void add_message_routes(net::Router& router, ChatServices& services) {
    add_caller_route(
        router, services, http::verb::get, "/api/chats/{chatId}/messages",
        [](ChatContext& ctx, const auth::Principal& caller,
           const RequestContext& request) -> Result<Response> {
            // Limit, offset and after-message id all come from the query string and are parsed
            // together before history is asked for a page.
            ZELTA_TRY_ASSIGN(const auto query,
                             parse_history_query(request.query_param(wire::kLimit),
                                                 request.query_param(wire::kOffset),
                                                 request.query_param(wire::kAfterMessageId)));
            ZELTA_TRY_ASSIGN(const auto page, history(ctx, caller, request.param("chatId"), query));
            // The messages form the main payload, and the pagination object is passed as the
            // second argument to ok_with.
            return Response::ok_with(messages_json(page.messages),
                                     json::object{{wire::kPagination, pagination_json(page)}});
        });
    add_caller_route(
        router, services, http::verb::post, "/api/chats/{chatId}/messages",
        [](ChatContext& ctx, const auth::Principal& caller,
           const RequestContext& request) -> Result<Response> {
            ZELTA_TRY_ASSIGN(auto parsed, parse_send_message(request.body));
            // The idempotency key comes from a request header, not the body, and is assigned into
            // the parsed body after the body parse and before send_message sees it.
            ZELTA_TRY_ASSIGN(parsed.idempotencyKey,
                             parse_idempotency_key(request.header(wire::kIdempotencyKeyHeader)));
            ZELTA_TRY_ASSIGN(const auto message,
                             send_message(ctx, caller, request.param("chatId"), std::move(parsed)));
            return Response::created(message_json(message));
        });
    add_caller_route(router, services, http::verb::patch, "/api/messages/{messageId}",
                     [](ChatContext& ctx, const auth::Principal& caller,
                        const RequestContext& request) -> Result<Response> {
                         ZELTA_TRY_ASSIGN(auto edit, parse_edit_message(request.body));
                         // Only content and metadata are moved out of the parsed edit; the message
                         // id comes from the path.
                         ZELTA_TRY_ASSIGN(
                             const auto message,
                             edit_message(ctx, caller, request.param("messageId"),
                                          std::move(edit.content), std::move(edit.metadata)));
                         return Response::ok(message_json(message));
                     });
    add_caller_route(router, services, http::verb::delete_, "/api/messages/{messageId}",
                     [](ChatContext& ctx, const auth::Principal& caller,
                        const RequestContext& request) -> Result<Response> {
                         ZELTA_TRY(delete_message(ctx, caller, request.param("messageId")));
                         return done(wire::kDeleted);
                     });
    add_caller_route(router, services, http::verb::post, "/api/messages/{messageId}/reactions",
                     [](ChatContext& ctx, const auth::Principal& caller,
                        const RequestContext& request) -> Result<Response> {
                         // Adding a reaction reads the emoji from the body, while the removal
                         // route below reads it from the path. Both end in the same
                         // change_reaction call with a different ReactionChange.
                         ZELTA_TRY_ASSIGN(auto emoji, parse_reaction(request.body));
                         ZELTA_TRY_ASSIGN(const auto message,
                                          change_reaction(ctx, caller, request.param("messageId"),
                                                          std::move(emoji), ReactionChange::Add));
                         return Response::ok(message_json(message));
                     });
    add_caller_route(router, services, http::verb::delete_,
                     "/api/messages/{messageId}/reactions/{emoji}",
                     [](ChatContext& ctx, const auth::Principal& caller,
                        const RequestContext& request) -> Result<Response> {
                         // The path emoji is converted to std::string to match the owned string
                         // the add route moves in.
                         ZELTA_TRY_ASSIGN(const auto message,
                                          change_reaction(ctx, caller, request.param("messageId"),
                                                          std::string(request.param("emoji")),
                                                          ReactionChange::Remove));
                         return Response::ok(message_json(message));
                     });
    add_caller_route(
        router, services, http::verb::post, "/api/messages/{messageId}/translate",
        [](ChatContext& ctx, const auth::Principal& caller,
           const RequestContext& request) -> Result<Response> {
            ZELTA_TRY_ASSIGN(const auto language, parse_translation_request(request.body));
            // Translation answers an empty ok, so no translated text is part of this response.
            ZELTA_TRY(translate_message(ctx, caller, request.param("messageId"), language));
            return Response::ok();
        });
}

void add_share_routes(net::Router& router, ChatServices& services) {
    // Creating a share takes only the message id from the path and answers with the new share as
    // JSON.
    add_caller_route(router, services, http::verb::post, "/api/messages/{messageId}/shares",
                     [](ChatContext& ctx, const auth::Principal& caller,
                        const RequestContext& request) -> Result<Response> {
                         ZELTA_TRY_ASSIGN(const auto share,
                                          create_share(ctx, caller, request.param("messageId")));
                         return Response::created(share_json(share));
                     });
    add_caller_route(router, services, http::verb::delete_, "/api/message-shares/{shareId}",
                     [](ChatContext& ctx, const auth::Principal& caller,
                        const RequestContext& request) -> Result<Response> {
                         ZELTA_TRY(revoke_share(ctx, caller, request.param("shareId")));
                         return done(wire::kDeleted);
                     });
    // Registered with router.add instead of add_caller_route and run through services.anonymous,
    // so a share link opens without a signed-in caller and only the token identifies the share.
    router.add(
        http::verb::get, "/api/public/message-shares/{token}",
        [&services](const RequestContext& request) {
            return HandlerResult(services.anonymous([&](ChatContext& ctx) -> Result<Response> {
                ZELTA_TRY_ASSIGN(const auto share, view_share(ctx, request.param("token")));
                // no-store keeps caches from holding the shared content, and X-Robots-Tag asks
                // crawlers neither to index the page nor to follow its links.
                return Response::ok(share_json(share))
                    .add_header("Cache-Control", "no-store")
                    .add_header("X-Robots-Tag", "noindex, nofollow");
            }));
        });
}

// The group and channel directories share their routes, under "/api/groups" and
// "/api/channels".
void add_directory_routes(net::Router& router, ChatServices& services, db::ChatType type,
                          const std::string& base) {
    add_caller_route(
        router, services, http::verb::get, base,
        [type](ChatContext& ctx, const auth::Principal& caller,
               const RequestContext& request) -> Result<Response> {
            // Channels always list with PrivacyFilter::All; only the group directory reads the
            // privacy query parameter.
            auto privacy = db::PrivacyFilter::All;
            if (type == db::ChatType::Group) {
                ZELTA_TRY_ASSIGN(privacy, parse_privacy(request.query_param(wire::kPrivacy)));
            }
            ZELTA_TRY_ASSIGN(const auto entries, list_directory(ctx, caller, type, privacy));
            // The list sits under a key that names the directory, so a Channel type puts the
            // entries under kChannels.
            const auto key = type == db::ChatType::Group ? wire::kGroups : wire::kChannels;
            return Response::ok(json::object{{key, list_json(entries, directory_json)}});
        });
    add_caller_route(router, services, http::verb::post, base,
                     [type](ChatContext& ctx, const auth::Principal& caller,
                            const RequestContext& request) -> Result<Response> {
                         // The chat type is passed to the body parser, so a single create route
                         // builds either a group or a channel.
                         ZELTA_TRY_ASSIGN(auto parsed,
                                          parse_create_directory_chat(request.body, type));
                         ZELTA_TRY_ASSIGN(const auto entry,
                                          create_directory_chat(ctx, caller, std::move(parsed)));
                         return Response::created(directory_json(entry));
                     });
    add_caller_route(router, services, http::verb::get, base + "/{id}",
                     [type](ChatContext& ctx, const auth::Principal& caller,
                            const RequestContext& request) -> Result<Response> {
                         ZELTA_TRY_ASSIGN(
                             const auto entry,
                             get_directory_chat(ctx, caller, type, request.param("id")));
                         return Response::ok(directory_json(entry));
                     });
    add_caller_route(router, services, http::verb::get, base + "/{id}/members",
                     [type](ChatContext& ctx, const auth::Principal& caller,
                            const RequestContext& request) -> Result<Response> {
                         ZELTA_TRY_ASSIGN(
                             const auto members,
                             directory_members(ctx, caller, type, request.param("id")));
                         return Response::ok(members_json(members));
                     });
    add_caller_route(router, services, http::verb::post, base + "/{id}/join",
                     [type](ChatContext& ctx, const auth::Principal& caller,
                            const RequestContext& request) -> Result<Response> {
                         // Join answers with the entry returned by join_directory_chat, while
                         // leave answers only the kLeft flag.
                         ZELTA_TRY_ASSIGN(
                             const auto entry,
                             join_directory_chat(ctx, caller, type, request.param("id")));
                         return Response::ok(directory_json(entry));
                     });
    add_caller_route(router, services, http::verb::post, base + "/{id}/leave",
                     [type](ChatContext& ctx, const auth::Principal& caller,
                            const RequestContext& request) -> Result<Response> {
                         ZELTA_TRY(leave_directory_chat(ctx, caller, type, request.param("id")));
                         return done(wire::kLeft);
                     });
}

}  // namespace

// Each directory call registers six routes under its base path; groups and channels differ only in
// type and base.
void add_chat_routes(net::Router& router, ChatServices& services) {
    add_chat_and_member_routes(router, services);
    add_message_routes(router, services);
    add_share_routes(router, services);
    add_directory_routes(router, services, db::ChatType::Group, "/api/groups");
    add_directory_routes(router, services, db::ChatType::Channel, "/api/channels");
}

}  // namespace zelta::chats
