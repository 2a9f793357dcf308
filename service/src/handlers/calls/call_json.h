#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <optional>
#include <string>

#include "common/result.h"
#include "db/user_repository.h"
#include "handlers/calls/call_types.h"

// Call payloads to and from JSON. Parsing refuses malformed input with 400 and the text the
// client is shown.
namespace zelta::calls {

// "call:join", "call:missed", "call:health": {callId} (other fields are ignored).
[[nodiscard]] Result<std::string> parse_call_ref(const boost::json::value& payload);
// "call:leave" {callId, reason?}: an empty or null reason counts as none.
[[nodiscard]] Result<LeaveRequest> parse_leave(const boost::json::value& payload);
// "call:media-state" {callId, audioMuted, videoMuted}.
[[nodiscard]] Result<MediaStateRequest> parse_media_state(const boost::json::value& payload);

// The session record: id, chatId, status, createdBy, createdAt, endedAt, endedBy, endReason,
// participants.
boost::json::object session_json(const CallView& view);
// "call:session-started": the session, its chat and the caller, with how to show them.
boost::json::object session_started_json(const CallView& view,
                                         const std::optional<db::UserRecord>& actor);
// "call:session-ended": the session and who ended it (null when the service did).
boost::json::object session_ended_json(const CallView& view);
// "call:participants-sync", "call:participant-joined", "call:participant-left".
boost::json::object participants_json(const CallView& view);
// "call:media-state" as the members receive it.
boost::json::object media_state_json(const MediaStateRequest& state, const std::string& userId);

}  // namespace zelta::calls
