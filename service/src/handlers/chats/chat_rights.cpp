/*
 * Decides whether a caller may act on a chat, join it, remove a member, or edit or delete a
 * message. Each check answers an empty Result when the action is allowed, or a refusal carrying an
 * error code and message. Two helpers drive most decisions: owners and admins count as managers,
 * and direct and assistant chats have a fixed member set. Every check that takes an optional
 * membership refuses a missing one first, so a non-member gets Forbidden before the action is even
 * looked at.
 */
#include "handlers/chats/chat_rights.h"

#include <string>

#include "handlers/chats/chat_errors.h"

namespace zelta::chats {

namespace {

bool manages(const db::MemberRecord& member) {
    return member.role == db::MemberRole::Owner || member.role == db::MemberRole::Admin;
}

bool has_fixed_members(const db::ChatRecord& chat) {
    return chat.type == db::ChatType::Direct || chat.type == db::ChatType::Assistant;
}

}  // namespace

// Read needs only membership. For Delete, any member of a direct or assistant chat may delete it
// whatever their role, while groups and channels need the owner; an Admin deleting a group gets
// Forbidden.
Result<void> check_chat_right(const db::ChatRecord& chat,
                              const std::optional<db::MemberRecord>& caller, ChatAction action) {
    if (!caller) {
        return refusal(ErrorCode::Forbidden, errors::kMembersOnly);
    }
    switch (action) {
        case ChatAction::Read:
            return {};
        case ChatAction::Post:
            if (chat.type == db::ChatType::Channel && !manages(*caller)) {
                return refusal(ErrorCode::Forbidden, errors::kChannelPostRestricted);
            }
            return {};
        case ChatAction::ManageMembers:
            // Fixed membership is tested before the caller's role, so even the owner of a direct
            // chat gets BadRequest rather than Forbidden.
            if (has_fixed_members(chat)) {
                return refusal(ErrorCode::BadRequest, errors::kMembersFixed);
            }
            if (!manages(*caller)) {
                return refusal(ErrorCode::Forbidden, errors::kManageRestricted);
            }
            return {};
        case ChatAction::Delete:
            if (!has_fixed_members(chat) && caller->role != db::MemberRole::Owner) {
                return refusal(ErrorCode::Forbidden, errors::kDeleteRestricted);
            }
            return {};
    }
    // Reached only for a value outside the four enumerators, and it refuses rather than allows.
    return refusal(ErrorCode::Forbidden, errors::kMembersOnly);
}

Result<void> check_can_join(const db::ChatRecord& chat) {
    switch (chat.type) {
        case db::ChatType::Group:
            if (chat.isPrivate) {
                return refusal(ErrorCode::Forbidden, errors::kPrivateGroup);
            }
            return {};
        case db::ChatType::Channel:
            return {};
        case db::ChatType::Direct:
        case db::ChatType::Assistant:
            return refusal(ErrorCode::Forbidden, errors::kCannotJoin);
    }
    return refusal(ErrorCode::Forbidden, errors::kCannotJoin);
}

Result<void> check_can_remove(const db::ChatRecord& chat,
                              const std::optional<db::MemberRecord>& caller,
                              const db::MemberRecord& target) {
    if (!caller) {
        return refusal(ErrorCode::Forbidden, errors::kMembersOnly);
    }
    if (has_fixed_members(chat)) {
        return refusal(ErrorCode::BadRequest, errors::kMembersFixed);
    }
    // Leaving oneself needs no managing role; only an owner-role target is kept from leaving.
    if (caller->userId == target.userId) {
        if (target.role == db::MemberRole::Owner) {
            return refusal(ErrorCode::BadRequest, errors::kOwnerCannotLeave);
        }
        return {};
    }
    if (!manages(*caller)) {
        return refusal(ErrorCode::Forbidden, errors::kManageRestricted);
    }
    // Only the owner may remove another manager. An admin removing the owner is stopped here with
    // Forbidden, before the owner test below is reached.
    if (manages(target) && caller->role != db::MemberRole::Owner) {
        return refusal(ErrorCode::Forbidden, errors::kCannotRemoveAdmin);
    }
    // Past the test above, an owner target means the caller is an owner too, so this refuses an
    // owner removing another owner-role member.
    if (target.role == db::MemberRole::Owner) {
        return refusal(ErrorCode::BadRequest, errors::kOwnerCannotLeave);
    }
    return {};
}

Result<void> check_message_right(const db::MessageRecord& message, std::string_view callerId,
                                 MessageAction action) {
    // Authorship is an exact match of user ids, and the action only picks which refusal message is
    // sent.
    if (message.userId == callerId) {
        return {};
    }
    switch (action) {
        case MessageAction::Edit:
            return refusal(ErrorCode::Forbidden, errors::kAuthorOnlyEdit);
        case MessageAction::Delete:
            return refusal(ErrorCode::Forbidden, errors::kAuthorOnlyDelete);
    }
    return refusal(ErrorCode::Forbidden, errors::kAuthorOnlyEdit);
}

}  // namespace zelta::chats
