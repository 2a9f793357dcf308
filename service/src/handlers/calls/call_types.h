#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/call_repository.h"

// Requests the call events carry, parsed and checked at the edge, and the session as it is sent.
namespace zelta::calls {

// A session with the users in it now (ascending).
struct CallView {
    db::CallRecord session{};
    std::vector<std::string> participants{};
};

// "call:leave" {callId, reason?}: a reason means the sender's media session ended (a hang-up).
struct LeaveRequest {
    std::string callId{};
    std::optional<std::string> reason{};
};

// "call:media-state" {callId, audioMuted, videoMuted}.
struct MediaStateRequest {
    std::string callId{};
    bool audioMuted = false;
    bool videoMuted = false;
};

}  // namespace zelta::calls
