#pragma once

#include <boost/json/object.hpp>
#include <string>
#include <string_view>

#include "common/result.h"
#include "handlers/auth/auth_types.h"
#include "handlers/chats/chat_context.h"
#include "handlers/chats/chat_types.h"

// Messages: history pages, sending, editing, deleting, reactions, translation and public share
// links. Every change is announced to the chat's members after it is committed.
namespace zelta::chats {

// GET /chats/{id}/messages: members only. See db::HistoryQuery for the page.
[[nodiscard]] Result<HistoryReply> history(ChatContext& ctx, const auth::Principal& caller,
                                           std::string_view chatId, const HistoryRequest& request);
// POST /chats/{id}/messages: members (in channels owners and admins). Announced as
// "message:new"; in an assistant chat the assistant's answer follows, between two
// "message:ai-generating" events. An encrypted message (metadata.e2ee, see e2ee/envelope.h) is a
// text message in a direct chat.
[[nodiscard]] Result<MessageView> send_message(ChatContext& ctx, const auth::Principal& caller,
                                               std::string_view chatId, SendMessageRequest request);
// PATCH /messages/{id}: the author only. Announced as "message:updated". An encrypted message's
// new content must come with a new envelope in `metadata.e2ee`, which replaces the stored one; a
// plain message cannot take one. Other metadata is not the edit's to change.
[[nodiscard]] Result<MessageView> edit_message(ChatContext& ctx, const auth::Principal& caller,
                                               std::string_view messageId, std::string content,
                                               boost::json::object metadata = {});
// DELETE /messages/{id}: the author only. Announced as "message:deleted".
[[nodiscard]] Result<void> delete_message(ChatContext& ctx, const auth::Principal& caller,
                                          std::string_view messageId);

enum class ReactionChange { Add, Remove };
// POST /messages/{id}/reactions, DELETE /messages/{id}/reactions/{emoji}: members. Each member
// is told of the new reactions as they see them.
[[nodiscard]] Result<MessageView> change_reaction(ChatContext& ctx, const auth::Principal& caller,
                                                  std::string_view messageId, std::string emoji,
                                                  ReactionChange change);

// POST /messages/{id}/translate: members. An encrypted message is refused: only its members'
// devices can read it. This server has no translation engine, so after the checks it answers
// 503.
[[nodiscard]] Result<void> translate_message(ChatContext& ctx, const auth::Principal& caller,
                                             std::string_view messageId,
                                             std::string_view targetLanguage);

// POST /messages/{id}/shares: members share a text, image or cloud-file message.
[[nodiscard]] Result<ShareView> create_share(ChatContext& ctx, const auth::Principal& caller,
                                             std::string_view messageId);
// DELETE /message-shares/{id}: the share's creator only.
[[nodiscard]] Result<void> revoke_share(ChatContext& ctx, const auth::Principal& caller,
                                        std::string_view shareId);
// GET /public/message-shares/{token}: anyone with the token; counts the view.
[[nodiscard]] Result<ShareView> view_share(ChatContext& ctx, std::string_view token);

}  // namespace zelta::chats
