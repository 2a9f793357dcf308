#pragma once

#include <optional>
#include <string_view>

#include "common/result.h"
#include "db/chat_repository.h"
#include "db/message_repository.h"

// Who may do what in a chat. Each check takes the chat and the caller's membership (none when the
// caller is not a member) and answers nothing or the refusal to send.
namespace zelta::chats {

enum class ChatAction {
    Read,           // history, details, reactions, share links, read markers
    Post,           // send a message
    ManageMembers,  // add or remove someone else
    Delete,         // delete the whole chat
};

[[nodiscard]] Result<void> check_chat_right(const db::ChatRecord& chat,
                                            const std::optional<db::MemberRecord>& caller,
                                            ChatAction action);

// Joining by oneself: public groups and channels only.
[[nodiscard]] Result<void> check_can_join(const db::ChatRecord& chat);

// Removing `target` from the chat: oneself (but not the owner), or someone else by the owner or
// an admin (admins may not remove the owner or other admins).
[[nodiscard]] Result<void> check_can_remove(const db::ChatRecord& chat,
                                            const std::optional<db::MemberRecord>& caller,
                                            const db::MemberRecord& target);

enum class MessageAction { Edit, Delete };

// Only a message's author edits or deletes it.
[[nodiscard]] Result<void> check_message_right(const db::MessageRecord& message,
                                               std::string_view callerId, MessageAction action);

}  // namespace zelta::chats
