#pragma once

#include <array>
#include <string_view>

// Every realtime event name the service sends or listens for, written once so that a typo breaks
// the build instead of a client. Handlers include this without seeing sockets.
namespace zelta::events {

// Messages, sent to a chat's members.
inline constexpr std::string_view kMessageNew = "message:new";
inline constexpr std::string_view kMessageUpdated = "message:updated";
inline constexpr std::string_view kMessageDeleted = "message:deleted";
inline constexpr std::string_view kAiGenerating = "message:ai-generating";

// Messages a user sends or deletes over their socket.
inline constexpr std::string_view kMessageSend = "message:send";
inline constexpr std::string_view kMessageDelete = "message:delete";

// Chat rooms and typing.
inline constexpr std::string_view kChatJoin = "chat:join";
inline constexpr std::string_view kChatLeave = "chat:leave";
inline constexpr std::string_view kTypingStart = "typing:start";
inline constexpr std::string_view kTypingStop = "typing:stop";
inline constexpr std::string_view kMessageTyping = "message:typing";
inline constexpr std::string_view kUserTyping = "user:typing";
inline constexpr std::string_view kUserTypingStop = "user:typing-stop";

// A direct chat switched to end-to-end encryption, sent to its members.
inline constexpr std::string_view kChatE2eeEnabled = "chat:e2ee-enabled";

// Call sessions, sent to a chat's members: a call started or ended, who is in it, and a
// participant's mute flags.
inline constexpr std::string_view kCallSessionStarted = "call:session-started";
inline constexpr std::string_view kCallSessionEnded = "call:session-ended";
inline constexpr std::string_view kCallParticipantsSync = "call:participants-sync";
inline constexpr std::string_view kCallParticipantJoined = "call:participant-joined";
inline constexpr std::string_view kCallParticipantLeft = "call:participant-left";
inline constexpr std::string_view kCallMediaState = "call:media-state";

// Call events a user's socket sends about a session.
inline constexpr std::string_view kCallJoin = "call:join";
inline constexpr std::string_view kCallLeave = "call:leave";
inline constexpr std::string_view kCallMissed = "call:missed";
inline constexpr std::string_view kCallHealth = "call:health";
inline constexpr std::array kCallCommands{kCallJoin, kCallLeave, kCallMissed, kCallMediaState};

// Presence.
inline constexpr std::string_view kPresenceUpdate = "presence:update";

// Peer-addressed events, relayed from one user's device to another's.

// History repair between the members' own copies of a chat.
inline constexpr std::string_view kChatHistoryRequest = "chat-history:request";
inline constexpr std::string_view kChatHistoryBatch = "chat-history:batch";
inline constexpr std::string_view kChatHistoryComplete = "chat-history:complete";
inline constexpr std::string_view kChatHistoryCancel = "chat-history:cancel";

// Call media negotiation.
inline constexpr std::string_view kCallRtcOffer = "call:rtc-offer";
inline constexpr std::string_view kCallRtcAnswer = "call:rtc-answer";
inline constexpr std::string_view kCallIceCandidate = "call:ice-candidate";

// Files sent in a direct chat, device to device.
inline constexpr std::string_view kFileOffer = "file:offer";
inline constexpr std::string_view kFileAccept = "file:accept";
inline constexpr std::string_view kFileReject = "file:reject";
inline constexpr std::string_view kFileCancel = "file:cancel";
inline constexpr std::string_view kFileComplete = "file:complete";
inline constexpr std::string_view kFileRtcOffer = "file:rtc-offer";
inline constexpr std::string_view kFileRtcAnswer = "file:rtc-answer";
inline constexpr std::string_view kFileIceCandidate = "file:ice-candidate";

// Public files fetched from the devices that seed them.
inline constexpr std::string_view kPublicFileRequest = "public-file:request";
inline constexpr std::string_view kPublicFileAccept = "public-file:accept";
inline constexpr std::string_view kPublicFileReject = "public-file:reject";
inline constexpr std::string_view kPublicFileComplete = "public-file:complete";
inline constexpr std::string_view kPublicFileCancel = "public-file:cancel";
inline constexpr std::string_view kPublicFileRtcOffer = "public-file:rtc-offer";
inline constexpr std::string_view kPublicFileRtcAnswer = "public-file:rtc-answer";
inline constexpr std::string_view kPublicFileIceCandidate = "public-file:ice-candidate";

inline constexpr std::array kPeerEvents{kChatHistoryRequest,
                                        kChatHistoryBatch,
                                        kChatHistoryComplete,
                                        kChatHistoryCancel,
                                        kCallRtcOffer,
                                        kCallRtcAnswer,
                                        kCallIceCandidate,
                                        kFileOffer,
                                        kFileAccept,
                                        kFileReject,
                                        kFileCancel,
                                        kFileComplete,
                                        kFileRtcOffer,
                                        kFileRtcAnswer,
                                        kFileIceCandidate,
                                        kPublicFileRequest,
                                        kPublicFileAccept,
                                        kPublicFileReject,
                                        kPublicFileComplete,
                                        kPublicFileCancel,
                                        kPublicFileRtcOffer,
                                        kPublicFileRtcAnswer,
                                        kPublicFileIceCandidate};

// The families of peer events, by prefix.
inline constexpr std::string_view kChatHistoryPrefix = "chat-history:";
inline constexpr std::string_view kCallPrefix = "call:";
inline constexpr std::string_view kFilePrefix = "file:";

}  // namespace zelta::events
