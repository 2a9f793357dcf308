// What a client may put in a request body or a socket event, through the step that
// turns it into a typed request. Whatever arrives, a parser either gives a request or
// refuses with 400 and a text people can read: a refusal with another status would
// blame the service for the client's input, an empty text would show nothing. A peer
// event that is passed on always carries the sender as the service knows it, never
// the one the sender wrote.
//
// Input: the first byte picks the parser; the rest is the JSON text as it arrives
// (query-string parsers take '\n'-separated values instead).

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "handlers/auth/auth_json.h"
#include "handlers/auth/validation.h"
#include "handlers/chats/chat_json.h"
#include "net/text.h"
#include "realtime/peer_relay.h"

namespace {

namespace json = boost::json;
using zelta::Error;
using zelta::Result;
using zelta::fuzz::require;

constexpr std::string_view kSender = "sender-id";

// A parser's refusal, if it refused.
template <typename T>
std::optional<Error> refusal(const Result<T>& result) {
    return result ? std::nullopt : std::optional<Error>(result.error());
}

// Parse, then the validation the handler applies before it touches storage.
template <typename T, typename Validate>
std::optional<Error> refusal_after(Result<T> parsed, Validate validate) {
    if (!parsed) {
        return parsed.error();
    }
    return refusal(validate(std::move(parsed).value()));
}

struct BodyParser {
    const char* name;
    std::function<std::optional<Error>(const json::value&)> run;
};

const std::vector<BodyParser>& body_parsers() {
    using namespace zelta;
    static const std::vector<BodyParser> parsers = {
        {"register",
         [](const json::value& body) {
             return refusal_after(auth::parse_register_request(body, "127.0.0.1"),
                                  auth::normalise_registration);
         }},
        {"login",
         [](const json::value& body) {
             return refusal(auth::parse_login_request(body, "127.0.0.1"));
         }},
        {"refresh",
         [](const json::value& body) {
             return refusal(auth::parse_refresh_request(body, std::string_view("cookie-token")));
         }},
        {"profile update",
         [](const json::value& body) {
             return refusal_after(auth::parse_profile_update(body), auth::normalise_profile_update);
         }},
        {"mobile security",
         [](const json::value& body) { return refusal(auth::parse_mobile_security_update(body)); }},
        {"create chat",
         [](const json::value& body) { return refusal(chats::parse_create_chat(body)); }},
        {"create group",
         [](const json::value& body) {
             return refusal(chats::parse_create_directory_chat(body, db::ChatType::Group));
         }},
        {"create channel",
         [](const json::value& body) {
             return refusal(chats::parse_create_directory_chat(body, db::ChatType::Channel));
         }},
        {"add member",
         [](const json::value& body) { return refusal(chats::parse_member_user_id(body)); }},
        {"send message",
         [](const json::value& body) { return refusal(chats::parse_send_message(body)); }},
        {"socket send message",
         [](const json::value& body) { return refusal(chats::parse_socket_send_message(body)); }},
        {"socket delete message",
         [](const json::value& body) { return refusal(chats::parse_socket_delete_message(body)); }},
        {"edit message",
         [](const json::value& body) { return refusal(chats::parse_edit_message(body)); }},
        {"reaction", [](const json::value& body) { return refusal(chats::parse_reaction(body)); }},
        {"translation",
         [](const json::value& body) { return refusal(chats::parse_translation_request(body)); }},
    };
    return parsers;
}

// The query parameters, in order; a value is present when its flag byte is odd.
std::vector<std::optional<std::string_view>> query_values(zelta::fuzz::Input& input,
                                                          std::size_t count) {
    std::vector<std::optional<std::string_view>> values;
    for (std::size_t i = 0; i < count; ++i) {
        const bool present = input.byte() % 2 == 1;
        const auto value = input.until('\n');
        values.push_back(present ? std::optional(value) : std::nullopt);
    }
    return values;
}

std::optional<Error> run_query_parser(std::uint8_t which, zelta::fuzz::Input& input) {
    using namespace zelta;
    switch (which % 3) {
        case 0: {
            const auto q = query_values(input, 3);
            return refusal(auth::parse_user_list_query(q[0], q[1], q[2]));
        }
        case 1: {
            const auto q = query_values(input, 3);
            return refusal(chats::parse_history_query(q[0], q[1], q[2]));
        }
        default:
            return refusal(chats::parse_privacy(query_values(input, 1)[0]));
    }
}

// Peer events: the first argument is the sender's object.
void check_peer_event(std::uint8_t which, const json::value& body) {
    const auto events = zelta::realtime::peer_events();
    const auto event = events[which % events.size()];
    zelta::socketio::Payload args;
    args.args.push_back(body);
    (void)zelta::realtime::relay_scope(event, args);
    const auto delivery = zelta::realtime::address_peer_event(event, args, kSender);
    if (!delivery) {
        return;
    }
    require(!delivery->toUserId.empty(), "a relayed event names its recipient");
    const auto& sent = delivery->payload.args;
    require(!sent.empty() && sent.front().is_object(), "a relayed event carries an object");
    const auto* from = sent.front().as_object().if_contains("fromUserId");
    require(from != nullptr && from->is_string() && from->as_string() == kSender,
            "a relayed event names the real sender");
}

void check_refusal(const std::optional<Error>& error, const char* parser) {
    if (!error) {
        return;
    }
    if (error->code != zelta::ErrorCode::BadRequest || error->message.empty()) {
        std::fprintf(stderr, "%s refused with %d: \"%s\"\n", parser,
                     zelta::http_status(error->code), error->message.c_str());
    }
    require(error->code == zelta::ErrorCode::BadRequest, "bad input is refused with 400");
    require(!error->message.empty(), "a refusal says what is wrong");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zelta::fuzz::Input input(data, size);
    const std::uint8_t selector = input.byte();
    const auto& parsers = body_parsers();
    // Selectors past the body parsers pick a query parser, then a peer event.
    const std::size_t choices = parsers.size() + 2;
    const std::size_t choice = selector % choices;
    if (choice == parsers.size()) {
        check_refusal(run_query_parser(selector / choices, input), "a query parser");
        return 0;
    }

    // The body as the HTTP server hands it over: blank is null, anything else JSON.
    const auto text = input.rest();
    json::value body;
    if (!zelta::net::trim(text).empty()) {
        boost::system::error_code ec;
        body = json::parse(text, ec);
        if (ec) {
            return 0;  // answered 400 by the server before any parser runs
        }
    }
    if (choice == parsers.size() + 1) {
        check_peer_event(static_cast<std::uint8_t>(selector / choices), body);
        return 0;
    }
    check_refusal(parsers[choice].run(body), parsers[choice].name);
    return 0;
}
