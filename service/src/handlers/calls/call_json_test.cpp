/*
 * Checks the call JSON parsers and writers against literal payloads: each parse case names the
 * refusal text it expects or "" for acceptance, and each writer case compares either a whole
 * serialized object, which pins the key order and the null fields, or the single keys a client
 * reads.
 */
#include "handlers/calls/call_json.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <string>

#include "handlers/calls/call_errors.h"

namespace zelta::calls {
namespace {

namespace json = boost::json;

// The refusal's text, or "" when the payload was accepted.
template <typename T>
std::string refusal_of(const Result<T>& parsed) {
    // Acceptance maps to "", which no refusal text in call_errors equals, so one comparison covers
    // both outcomes.
    if (parsed) {
        return "";
    }
    // A failed code check is recorded but the message is still returned, so the row's text
    // comparison also runs.
    EXPECT_EQ(parsed.error().code, ErrorCode::BadRequest);
    return parsed.error().message;
}

// Each accepted row must also yield exactly "k1", showing that extra fields neither replace nor
// alter the id.
TEST(CallJson, CallReferencesNeedAWellFormedCallId) {
    const struct {
        const char* name;
        std::string payload;
        std::string_view refusal;
    } cases[] = {
        {"plain", R"({"callId":"k1"})", ""},
        {"extra fields are ignored", R"({"callId":"k1","chatId":"c1","stage":"ringing"})", ""},
        {"null payload", "null", errors::kPayloadNotObject},
        {"bare id", R"("k1")", errors::kPayloadNotObject},
        {"array", R"(["k1"])", errors::kPayloadNotObject},
        {"missing", "{}", errors::kBadCallId},
        {"empty", R"({"callId":""})", errors::kBadCallId},
        {"number", R"({"callId":7})", errors::kBadCallId},
        {"null id", R"({"callId":null})", errors::kBadCallId},
        {"object id", R"({"callId":{"id":"k1"}})", errors::kBadCallId},
        {"path characters", R"({"callId":"../k1"})", errors::kBadCallId},
        {"too long", R"({"callId":")" + std::string(129, 'k') + R"("})", errors::kBadCallId},
    };
    // The "too long" row has 129 characters, one over valid_id's limit of 128.
    for (const auto& c : cases) {
        const auto parsed = parse_call_ref(json::parse(c.payload));
        EXPECT_EQ(refusal_of(parsed), c.refusal) << c.name;
        if (parsed) {
            EXPECT_EQ(parsed.value(), "k1") << c.name;
        }
    }
}

// Absent, null and empty reasons all come out unset; a non-empty string is kept verbatim.
TEST(CallJson, ALeaveMayCarryAReason) {
    const auto plain = parse_leave(json::parse(R"({"callId":"k1"})"));
    ASSERT_TRUE(plain.ok());
    EXPECT_FALSE(plain.value().reason);
    for (const char* none :
         {R"({"callId":"k1","reason":null})", R"({"callId":"k1","reason":""})"}) {
        const auto parsed = parse_leave(json::parse(none));
        ASSERT_TRUE(parsed.ok()) << none;
        EXPECT_FALSE(parsed.value().reason) << none;
    }
    const auto limit = parse_leave(json::parse(R"({"callId":"k1","reason":"hard_limit"})"));
    ASSERT_TRUE(limit.ok());
    EXPECT_EQ(limit.value().reason, "hard_limit");

    EXPECT_EQ(refusal_of(parse_leave(json::parse(R"({"callId":"k1","reason":5})"))),
              errors::kBadReason);
    EXPECT_EQ(refusal_of(parse_leave(json::parse(R"({"callId":"k1","reason":["x"]})"))),
              errors::kBadReason);
    // 129 bytes is one over kMaxReasonBytes.
    EXPECT_EQ(refusal_of(parse_leave(
                  json::parse(R"({"callId":"k1","reason":")" + std::string(129, 'r') + R"("})"))),
              errors::kBadReason);
    // The callId is checked before the reason, so a missing id wins even when the reason is fine.
    EXPECT_EQ(refusal_of(parse_leave(json::parse(R"({"reason":"x"})"))), errors::kBadCallId);
}

TEST(CallJson, MediaStatesNeedBothFlagsAsBooleans) {
    const auto parsed =
        parse_media_state(json::parse(R"({"callId":"k1","audioMuted":true,"videoMuted":false})"));
    ASSERT_TRUE(parsed.ok());
    EXPECT_TRUE(parsed.value().audioMuted);
    EXPECT_FALSE(parsed.value().videoMuted);
    // Each row lacks a flag or gives one a non-boolean type; every one must get the same refusal.
    for (const char* malformed : {
             R"({"callId":"k1","audioMuted":true})",
             R"({"callId":"k1","videoMuted":true})",
             R"({"callId":"k1","audioMuted":1,"videoMuted":0})",
             R"({"callId":"k1","audioMuted":"true","videoMuted":"false"})",
             R"({"callId":"k1","audioMuted":null,"videoMuted":false})",
         }) {
        EXPECT_EQ(refusal_of(parse_media_state(json::parse(malformed))), errors::kBadMediaState)
            << malformed;
    }
    // Valid flags without a callId still fail on the id first.
    EXPECT_EQ(
        refusal_of(parse_media_state(json::parse(R"({"audioMuted":true,"videoMuted":true})"))),
        errors::kBadCallId);
}

// The fixed millisecond timestamp must format as ISO 8601 UTC with milliseconds and a trailing Z;
// unset end fields serialize as null.
TEST(CallJson, SessionsAndTheirEventsCarryWhatTheClientReads) {
    CallView view{.session = {.id = "k1",
                              .chatId = "c1",
                              .status = db::CallStatus::Running,
                              .createdBy = "alice",
                              .createdAt = from_unix_ms(1'700'000'000'000)},
                  .participants = {"alice", "bob"}};
    EXPECT_EQ(json::serialize(session_json(view)),
              R"({"id":"k1","chatId":"c1","status":"running","createdBy":"alice",)"
              R"("createdAt":"2023-11-14T22:13:20.000Z","endedAt":null,"endedBy":null,)"
              R"("endReason":null,"participants":["alice","bob"]})");

    db::UserRecord alice;
    alice.id = "alice";
    alice.username = "alice";
    alice.displayName = "Alice A.";
    // alice has no avatar, so actorUser must show avatar as null while the other two fields are
    // filled.
    const auto started = session_started_json(view, alice);
    EXPECT_EQ(started.at("chatId"), "c1");
    EXPECT_EQ(started.at("actorUserId"), "alice");
    EXPECT_EQ(json::serialize(started.at("actorUser")),
              R"({"displayName":"Alice A.","username":"alice","avatar":null})");
    EXPECT_EQ(started.at("session").at("id"), "k1");
    // With no user record at all, every actorUser field is null.
    EXPECT_EQ(json::serialize(session_started_json(view, std::nullopt).at("actorUser")),
              R"({"displayName":null,"username":null,"avatar":null})");

    // The view is turned into an ended session so session_ended_json can be checked for its end
    // fields.
    view.session.status = db::CallStatus::Ended;
    view.session.endedAt = from_unix_ms(1'700'000'001'000);
    view.session.endedBy = "bob";
    view.session.endReason = "ended";
    view.participants.clear();
    const auto ended = session_ended_json(view);
    EXPECT_EQ(ended.at("actorUserId"), "bob");
    EXPECT_EQ(ended.at("session").at("status"), "ended");
    EXPECT_EQ(ended.at("session").at("endedAt"), "2023-11-14T22:13:21.000Z");
    // With endedBy cleared, actorUserId must be null rather than missing.
    view.session.endedBy.reset();
    EXPECT_TRUE(session_ended_json(view).at("actorUserId").is_null());

    // Cleared participants serialize as an empty array, not null.
    EXPECT_EQ(json::serialize(participants_json(view)), R"({"callId":"k1","participants":[]})");
    EXPECT_EQ(json::serialize(media_state_json(
                  {.callId = "k1", .audioMuted = true, .videoMuted = false}, "bob")),
              R"({"callId":"k1","userId":"bob","audioMuted":true,"videoMuted":false})");
}

}  // namespace
}  // namespace zelta::calls
