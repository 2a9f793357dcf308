#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "handlers/auth/auth_types.h"
#include "handlers/chats/chat_context.h"
#include "handlers/chats/chat_rights.h"
#include "handlers/chats/chat_types.h"

// Chats, their members and read markers, and the directories of groups and channels.
namespace zelta::chats {

// ---- Shared by the chat and message handlers ----

// 404 "Chat not found" when there is no such chat.
[[nodiscard]] Result<db::ChatRecord> load_chat(ChatContext& ctx, std::string_view chatId);
// The chat, when the caller may do `action` in it (403 otherwise).
[[nodiscard]] Result<db::ChatRecord> chat_for(ChatContext& ctx, const auth::Principal& caller,
                                              std::string_view chatId, ChatAction action);
[[nodiscard]] Result<MessageView> message_view(ChatContext& ctx, db::MessageRecord message,
                                               std::string_view viewerId);
// A message just stored, as every member sees it: it has no reactions yet, so none are read.
[[nodiscard]] Result<MessageView> new_message_view(ChatContext& ctx, db::MessageRecord message);
[[nodiscard]] Result<ChatView> chat_view(ChatContext& ctx, db::ChatRecord chat,
                                         std::string_view viewerId);

// ---- Chats ----

// GET /chats: the caller's chats, the most recently active first.
[[nodiscard]] Result<std::vector<ChatView>> list_chats(ChatContext& ctx,
                                                       const auth::Principal& caller);
// GET /chats/{id}: members only.
[[nodiscard]] Result<ChatView> get_chat(ChatContext& ctx, const auth::Principal& caller,
                                        std::string_view chatId);
// POST /chats. A direct chat is the one with its other member (created when missing), an
// assistant chat the caller's own; groups and channels are new, with the caller as owner and
// `memberIds` as members.
[[nodiscard]] Result<ChatView> create_chat(ChatContext& ctx, const auth::Principal& caller,
                                           CreateChatRequest request);
// DELETE /chats/{id}: the owner of a group or channel, either member of a direct chat.
[[nodiscard]] Result<void> delete_chat(ChatContext& ctx, const auth::Principal& caller,
                                       std::string_view chatId);
// POST /direct-chat/{userId}: the existing or a new direct chat of the two.
[[nodiscard]] Result<ChatView> open_direct_chat(ChatContext& ctx, const auth::Principal& caller,
                                                std::string_view otherUserId);
// Whether the two users are the members of a direct chat with each other.
[[nodiscard]] Result<bool> direct_chat_partners(ChatContext& ctx, std::string_view userId,
                                                std::string_view otherUserId);
// POST /assistant-chat: the caller's assistant chat, created when missing.
[[nodiscard]] Result<ChatView> open_assistant_chat(ChatContext& ctx, const auth::Principal& caller);

// ---- Members and read markers ----

// POST /chats/{id}/members: owners and admins add someone (this is how private groups invite).
[[nodiscard]] Result<MemberView> add_member(ChatContext& ctx, const auth::Principal& caller,
                                            std::string_view chatId, std::string_view userId);
// DELETE /chats/{id}/members/{userId}: leaving, or removing someone (see check_can_remove).
[[nodiscard]] Result<void> remove_member(ChatContext& ctx, const auth::Principal& caller,
                                         std::string_view chatId, std::string_view userId);
// POST /chats/{id}/read: everything in the chat counts as read by the caller.
[[nodiscard]] Result<void> mark_read(ChatContext& ctx, const auth::Principal& caller,
                                     std::string_view chatId);

// ---- Group and channel directories ----

// GET /groups, GET /channels. Private groups are listed to their members only.
[[nodiscard]] Result<std::vector<DirectoryView>> list_directory(ChatContext& ctx,
                                                                const auth::Principal& caller,
                                                                db::ChatType type,
                                                                db::PrivacyFilter privacy);
// GET /groups/{id}, GET /channels/{id}: a private group only to its members.
[[nodiscard]] Result<DirectoryView> get_directory_chat(ChatContext& ctx,
                                                       const auth::Principal& caller,
                                                       db::ChatType type, std::string_view id);
// GET /groups/{id}/members, GET /channels/{id}/members.
[[nodiscard]] Result<std::vector<MemberView>> directory_members(ChatContext& ctx,
                                                                const auth::Principal& caller,
                                                                db::ChatType type,
                                                                std::string_view id);
// POST /groups, POST /channels.
[[nodiscard]] Result<DirectoryView> create_directory_chat(ChatContext& ctx,
                                                          const auth::Principal& caller,
                                                          CreateChatRequest request);
// POST /groups/{id}/join, POST /channels/{id}/join: public groups and channels only; joining
// twice is no error.
[[nodiscard]] Result<DirectoryView> join_directory_chat(ChatContext& ctx,
                                                        const auth::Principal& caller,
                                                        db::ChatType type, std::string_view id);
// POST /groups/{id}/leave, POST /channels/{id}/leave.
[[nodiscard]] Result<void> leave_directory_chat(ChatContext& ctx, const auth::Principal& caller,
                                                db::ChatType type, std::string_view id);

}  // namespace zelta::chats
