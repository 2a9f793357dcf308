/*
 * Table-driven tests of the socket payload parsers and of the idempotency key check. An `outcome`
 * overload flattens each result into one string, either the refusal's HTTP status and text or the
 * fields that were read, so a case states its whole expected effect in one literal. Each case
 * carries a name that is streamed into the failure message to identify the row.
 */
#include "handlers/chats/chat_json.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <optional>
#include <string>

namespace zelta::chats {
namespace {

// A payload's outcome in one comparable line: the refusal's status and text, or what was read.
std::string outcome(const Result<SocketSendRequest>& result) {
    // A refusal prints as status and message, for example "400 chatId is required"; the status is
    // http_status of the error code.
    if (!result) {
        return std::to_string(http_status(result.error().code)) + " " + result.error().message;
    }
    // Binds the SocketSendRequest members in declaration order, chatId then message.
    const auto& [chatId, message] = result.value();
    // Metadata prints only its entry count, so cases check how many entries were kept, not their
    // values. A missing reply prints "-". " key=..." appears only when a key was read, so an
    // expectation without it asserts that there is no key.
    return "chat=" + chatId + " content=" + message.content + " type=" + message.type +
           " metadata=" + std::to_string(message.metadata.size()) +
           " reply=" + message.replyToId.value_or("-") +
           (message.idempotencyKey ? " key=" + *message.idempotencyKey : "");
}

// The same format for the delete parser, whose success is just the message id.
std::string outcome(const Result<std::string>& result) {
    if (!result) {
        return std::to_string(http_status(result.error().code)) + " " + result.error().message;
    }
    return "id=" + result.value();
}

// Covers defaults, the rule that only e2ee is kept from metadata, payload shape and the type
// refusal for each field. The expected refusal texts are the chat_errors.h constants written out
// literally.
TEST(SocketMessagePayloadTest, SendReadsATextMessageForTheNamedChat) {
    const struct {
        const char* name;
        const char* payload;
        const char* expected;
    } cases[] = {
        {"all fields", R"({"chatId":"c1","content":"hi","replyToId":"m1"})",
         "chat=c1 content=hi type=text metadata=0 reply=m1"},
        {"no reply", R"({"chatId":"c1","content":"hi"})",
         "chat=c1 content=hi type=text metadata=0 reply=-"},
        {"empty reply means none", R"({"chatId":"c1","content":"hi","replyToId":""})",
         "chat=c1 content=hi type=text metadata=0 reply=-"},
        {"null reply", R"({"chatId":"c1","content":"hi","replyToId":null})",
         "chat=c1 content=hi type=text metadata=0 reply=-"},
        // Content is judged with the message's type by the handler, as over HTTP.
        {"missing content left to the handler", R"({"chatId":"c1"})",
         "chat=c1 content= type=text metadata=0 reply=-"},
        {"type and metadata are not the socket's to set",
         R"({"chatId":"c1","content":"x","type":"image","metadata":{"a":1}})",
         "chat=c1 content=x type=text metadata=0 reply=-"},
        // An encrypted message's envelope is the one entry of metadata a socket send carries;
        // the handler checks it, as over HTTP.
        {"envelope taken", R"({"chatId":"c1","content":"q83v","metadata":{"e2ee":{"nonce":"n"}}})",
         "chat=c1 content=q83v type=text metadata=1 reply=-"},
        {"envelope taken without the rest of metadata",
         R"({"chatId":"c1","content":"q83v","metadata":{"e2ee":{},"pinned":true}})",
         "chat=c1 content=q83v type=text metadata=1 reply=-"},
        {"null envelope passed on to be refused",
         R"({"chatId":"c1","content":"q83v","metadata":{"e2ee":null}})",
         "chat=c1 content=q83v type=text metadata=1 reply=-"},
        {"metadata not an object still ignored",
         R"({"chatId":"c1","content":"hi","metadata":"e2ee"})",
         "chat=c1 content=hi type=text metadata=0 reply=-"},
        {"null payload", "null", "400 The event payload must be a JSON object"},
        {"array payload", R"(["c1","hi"])", "400 The event payload must be a JSON object"},
        {"bare chat id", R"("c1")", "400 The event payload must be a JSON object"},
        {"no chat", R"({"content":"hi"})", "400 chatId is required"},
        {"empty chat", R"({"chatId":"","content":"hi"})", "400 chatId is required"},
        {"chat not text", R"({"chatId":7,"content":"hi"})", "400 chatId must be a string"},
        {"content not text", R"({"chatId":"c1","content":{"text":"hi"}})",
         "400 content must be a string"},
        {"reply not text", R"({"chatId":"c1","content":"hi","replyToId":3})",
         "400 replyToId must be a string"},
        {"idempotency key", R"({"chatId":"c1","content":"hi","idempotencyKey":"k-1"})",
         "chat=c1 content=hi type=text metadata=0 reply=- key=k-1"},
        {"null idempotency key means none",
         R"({"chatId":"c1","content":"hi","idempotencyKey":null})",
         "chat=c1 content=hi type=text metadata=0 reply=-"},
        {"idempotency key not text", R"({"chatId":"c1","content":"hi","idempotencyKey":7})",
         "400 idempotencyKey must be a string"},
        {"empty idempotency key", R"({"chatId":"c1","content":"hi","idempotencyKey":""})",
         "400 The idempotency key must be 1 to 128 printable ASCII characters"},
    };
    // boost::json::parse throws on malformed JSON, so every payload literal must be valid JSON;
    // only the parser's own refusals are under test.
    for (const auto& test : cases) {
        EXPECT_EQ(outcome(parse_socket_send_message(boost::json::parse(test.payload))),
                  test.expected)
            << test.name;
    }
}

// Calls parse_idempotency_key directly, including the absent case that the socket path reaches
// through a null or missing field.
TEST(IdempotencyKeyTest, TakesOneToOneHundredTwentyEightPrintableAsciiCharacters) {
    const struct {
        const char* name;
        // nullopt models a missing header, which is accepted as no key.
        std::optional<std::string> key;
        bool accepted;
    } cases[] = {
        {"absent", std::nullopt, true},
        {"uuid", "3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f7a8b9c", true},
        {"one character", "x", true},
        {"punctuation and spaces", "send #7: {a} ~!", true},
        {"128 characters", std::string(128, 'k'), true},
        {"129 characters", std::string(129, 'k'), false},
        {"empty", "", false},
        {"tab", "a\tb", false},
        {"newline", "a\nb", false},
        {"nul", std::string("a\0b", 3), false},
        {"delete character", "a\x7f", false},
        {"non-ascii", "ключ", false},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_idempotency_key(c.key);
        // ASSERT ends the test at the first wrong verdict, so the cases after it are not run.
        ASSERT_EQ(parsed.ok(), c.accepted) << c.name;
        if (parsed) {
            // An accepted key comes back unchanged; in the absent case both sides are nullopt.
            EXPECT_EQ(parsed.value(), c.key) << c.name;
        } else {
            // Every rejection carries BadRequest, whatever its reason.
            EXPECT_EQ(parsed.error().code, ErrorCode::BadRequest) << c.name;
        }
    }
}

// Delete shares of_payload and required_id with send, so its refusal texts match the send cases.
TEST(SocketMessagePayloadTest, DeleteNeedsTheMessageId) {
    const struct {
        const char* name;
        const char* payload;
        const char* expected;
    } cases[] = {
        {"message id", R"({"messageId":"m1"})", "id=m1"},
        {"null payload", "null", "400 The event payload must be a JSON object"},
        {"bare id", R"("m1")", "400 The event payload must be a JSON object"},
        {"no id", "{}", "400 messageId is required"},
        {"empty id", R"({"messageId":""})", "400 messageId is required"},
        {"id not text", R"({"messageId":["m1"]})", "400 messageId must be a string"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(outcome(parse_socket_delete_message(boost::json::parse(test.payload))),
                  test.expected)
            << test.name;
    }
}

}  // namespace
}  // namespace zelta::chats
