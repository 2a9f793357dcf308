/*
 * Converts call payloads between JSON and request structs. Each parser first requires an object,
 * then a callId that passes valid_id, then the event's own fields, stopping at the first fault
 * with BadRequest and a text from call_errors. The writers build the objects clients receive from
 * a CallView and share session_json, so every session event carries the same record, and an absent
 * optional value is written as JSON null rather than left out.
 */
#include "handlers/calls/call_json.h"

#include <boost/json/array.hpp>
#include <string_view>

#include "common/clock.h"
#include "db/call_record_readers.h"
#include "handlers/calls/call_errors.h"
#include "handlers/calls/call_rules.h"
#include "handlers/calls/call_wire.h"

namespace zelta::calls {

namespace json = boost::json;

namespace {

// Compared against the string's size, so the limit is in bytes: multi-byte UTF-8 text gets fewer
// than 128 characters.
constexpr std::size_t kMaxReasonBytes = 128;

Error bad_request(std::string_view text) {
    return Error{.code = ErrorCode::BadRequest, .message = std::string(text)};
}

// The pointer refers into `payload`, so it is only usable while `payload` lives; null, strings,
// numbers and arrays all get kPayloadNotObject.
Result<const json::object*> payload_object(const json::value& payload) {
    const auto* object = payload.if_object();
    if (object == nullptr) {
        return bad_request(errors::kPayloadNotObject);
    }
    return object;
}

// Missing, non-string and ill-formed ids all get the same refusal text.
Result<std::string> call_id_of(const json::object& object) {
    const auto* id = object.if_contains(wire::kCallId);
    if (id == nullptr || !id->is_string() || !valid_id(id->get_string())) {
        return bad_request(errors::kBadCallId);
    }
    return std::string(id->get_string());
}

json::value optional_text(const std::optional<std::string>& text) {
    return text ? json::value(*text) : json::value(nullptr);
}

json::array id_array(const std::vector<std::string>& ids) {
    json::array array;
    for (const auto& id : ids) {
        array.emplace_back(id);
    }
    return array;
}

}  // namespace

Result<std::string> parse_call_ref(const json::value& payload) {
    ZELTA_TRY_ASSIGN(const auto* object, payload_object(payload));
    return call_id_of(*object);
}

Result<LeaveRequest> parse_leave(const json::value& payload) {
    ZELTA_TRY_ASSIGN(const auto* object, payload_object(payload));
    LeaveRequest request;
    ZELTA_TRY_ASSIGN(request.callId, call_id_of(*object));
    // Absent and null both mean no reason; the type and size checks come before the empty check,
    // so a non-string or 129-byte reason is refused rather than dropped.
    if (const auto* reason = object->if_contains(wire::kReason); reason && !reason->is_null()) {
        if (!reason->is_string() || reason->get_string().size() > kMaxReasonBytes) {
            return bad_request(errors::kBadReason);
        }
        // An empty string leaves `reason` unset, making it indistinguishable from null.
        if (!reason->get_string().empty()) {
            request.reason = std::string(reason->get_string());
        }
    }
    return request;
}

Result<MediaStateRequest> parse_media_state(const json::value& payload) {
    ZELTA_TRY_ASSIGN(const auto* object, payload_object(payload));
    MediaStateRequest request;
    ZELTA_TRY_ASSIGN(request.callId, call_id_of(*object));
    const auto* audio = object->if_contains(wire::kAudioMuted);
    const auto* video = object->if_contains(wire::kVideoMuted);
    // Both flags must be present and real booleans; 1/0, "true" and null are refused rather than
    // coerced.
    if (audio == nullptr || video == nullptr || !audio->is_bool() || !video->is_bool()) {
        return bad_request(errors::kBadMediaState);
    }
    request.audioMuted = audio->get_bool();
    request.videoMuted = video->get_bool();
    return request;
}

// json::object keeps insertion order, so this list fixes the order of the serialized keys, which
// the tests compare as text.
json::object session_json(const CallView& view) {
    const auto& session = view.session;
    return json::object{
        {wire::kId, session.id},
        {wire::kChatId, session.chatId},
        {wire::kStatus, db::call_status_text(session.status)},
        {wire::kCreatedBy, session.createdBy},
        {wire::kCreatedAt, format_iso8601_utc(session.createdAt)},
        {wire::kEndedAt, session.endedAt ? json::value(format_iso8601_utc(*session.endedAt))
                                         : json::value(nullptr)},
        {wire::kEndedBy, optional_text(session.endedBy)},
        {wire::kEndReason, optional_text(session.endReason)},
        {wire::kParticipants, id_array(view.participants)},
    };
}

// actorUser always carries all three keys, each null when no user record was found; actorUserId
// comes from the session's creator either way.
json::object session_started_json(const CallView& view,
                                  const std::optional<db::UserRecord>& actor) {
    json::object actorUser{
        {wire::kDisplayName, nullptr}, {wire::kUsername, nullptr}, {wire::kAvatar, nullptr}};
    if (actor) {
        actorUser[wire::kDisplayName] = optional_text(actor->displayName);
        actorUser[wire::kUsername] = actor->username;
        actorUser[wire::kAvatar] = optional_text(actor->avatar);
    }
    return json::object{{wire::kSession, session_json(view)},
                        {wire::kChatId, view.session.chatId},
                        {wire::kActorUserId, view.session.createdBy},
                        {wire::kActorUser, std::move(actorUser)}};
}

// actorUserId becomes null when the session has no endedBy.
json::object session_ended_json(const CallView& view) {
    return json::object{{wire::kSession, session_json(view)},
                        {wire::kActorUserId, optional_text(view.session.endedBy)}};
}

json::object participants_json(const CallView& view) {
    return json::object{{wire::kCallId, view.session.id},
                        {wire::kParticipants, id_array(view.participants)}};
}

// The user id is passed in separately because the parsed request holds only the call id and flags.
json::object media_state_json(const MediaStateRequest& state, const std::string& userId) {
    return json::object{{wire::kCallId, state.callId},
                        {wire::kUserId, userId},
                        {wire::kAudioMuted, state.audioMuted},
                        {wire::kVideoMuted, state.videoMuted}};
}

}  // namespace zelta::calls
