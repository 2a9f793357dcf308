/*
 * Handles creating, reading, joining, leaving and deleting chats, and builds the views the
 * handlers answer with. Every call goes through one ChatContext, which carries the store, clock,
 * random source and event sink, and caches user lookups. Writes that depend on a prior read, such
 * as creating a pair chat or changing members, run inside an immediate transaction that is begun
 * before the read. Realtime notices about leaving are sent only after the commit. Views are built
 * from the committed records, with extra store reads for members, reactions, the latest message
 * and unread counts.
 */
#include "handlers/chats/chats.h"

#include <algorithm>
#include <string>

#include "db/chat_repository.h"
#include "db/message_repository.h"
#include "db/store.h"
#include "db/user_repository.h"
#include "handlers/auth/tokens.h"
#include "handlers/auth/validation.h"
#include "handlers/chats/chat_errors.h"

namespace zelta::chats {

namespace {

// Limits are counted by auth::utf8_length on the trimmed text in tidy, so they count characters
// rather than bytes.
constexpr std::size_t kMaxName = 100;
constexpr std::size_t kMaxDescription = 1000;
constexpr std::size_t kMaxAvatar = 16;
// Default avatars, used when the request gives none or only whitespace.
constexpr std::string_view kGroupAvatar = "👥";
constexpr std::string_view kChannelAvatar = "📢";
constexpr std::string_view kAssistantChatName = "AI Assistant";

// Picks the 404 text for a missing chat of the expected type. Direct and assistant chats share the
// generic text.
std::string_view not_found_text(db::ChatType type) {
    switch (type) {
        case db::ChatType::Group:
            return errors::kGroupNotFound;
        case db::ChatType::Channel:
            return errors::kChannelNotFound;
        case db::ChatType::Direct:
        case db::ChatType::Assistant:
            return errors::kChatNotFound;
    }
    // Reached only for a value outside the listed enumerators.
    return errors::kChatNotFound;
}

// The key is the same whichever user opens the chat, because the two ids are put in order first:
// ("b", "a") and ("a", "b") both give "direct:a:b". It is stored with the chat, and
// find_or_create_pair_chat looks it up.
std::string direct_pair_key(std::string_view a, std::string_view b) {
    const auto [first, second] = std::minmax(a, b);
    return "direct:" + std::string(first) + ":" + std::string(second);
}

// One assistant chat per user, found again through this key.
std::string assistant_pair_key(std::string_view userId) {
    return "assistant:" + std::string(userId);
}

// None when the user is not a member of the chat.
Result<std::optional<db::MemberRecord>> membership(ChatContext& ctx, std::string_view chatId,
                                                   std::string_view userId) {
    return ctx.store.chats().find_member(chatId, userId);
}

// Goes through the ChatContext cache, so a user checked here is not read again when their view is
// built.
Result<void> require_user(ChatContext& ctx, const std::string& userId) {
    ZELTA_TRY_ASSIGN(const auto user, ctx.user(userId));
    if (!user) {
        return refusal(ErrorCode::NotFound, errors::kUserNotFound);
    }
    return {};
}

// Each membership row gets its own fresh id. The role and join time come from the caller.
Result<void> insert_member(ChatContext& ctx, std::string_view chatId, std::string_view userId,
                           db::MemberRole role, TimePoint now) {
    return ctx.store.chats().add_member({.id = auth::new_id(ctx.random),
                                         .chatId = std::string(chatId),
                                         .userId = std::string(userId),
                                         .role = role,
                                         .joinedAt = now});
}

// Trims a text field; an empty one becomes none. 400 when it is longer than `limit` characters.
Result<std::optional<std::string>> tidy(std::optional<std::string> text, std::size_t limit,
                                        std::string_view tooLong) {
    if (!text) {
        return text;
    }
    auto trimmed = auth::trim(*text);
    if (trimmed.empty()) {
        return std::optional<std::string>();
    }
    // Length is measured after trimming, so surrounding spaces never push a value over the limit.
    if (auth::utf8_length(trimmed) > limit) {
        return refusal(ErrorCode::BadRequest, tooLong);
    }
    return std::optional<std::string>(std::move(trimmed));
}

// The chat a fixed pair of people shares, created inside an immediate transaction when missing,
// so that two racing requests end with one chat.
template <typename Create>
Result<db::ChatRecord> find_or_create_pair_chat(ChatContext& ctx, const std::string& pairKey,
                                                Create create) {
    // The transaction is begun before the lookup, so the lookup and the insert happen under one
    // write lock and a racing request waits instead of inserting a second chat.
    ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
    ZELTA_TRY_ASSIGN(auto existing, ctx.store.chats().find_by_pair_key(pairKey));
    if (existing) {
        // The chat already exists: it returns before the commit, and nothing has been written.
        return std::move(*existing);
    }
    // `create` inserts the chat with this pair key and its members. Any error it returns leaves
    // before the commit.
    ZELTA_TRY_ASSIGN(auto chat, create());
    ZELTA_TRY(tx->commit());
    return chat;
}

Result<db::ChatRecord> new_group_or_channel(ChatContext& ctx, const auth::Principal& caller,
                                            CreateChatRequest request) {
    // A name that is missing or only whitespace becomes none and is refused with 400.
    ZELTA_TRY_ASSIGN(auto name, tidy(std::move(request.name), kMaxName, errors::kNameTooLong));
    if (!name) {
        return refusal(ErrorCode::BadRequest, errors::kNameRequired);
    }
    ZELTA_TRY_ASSIGN(auto description, tidy(std::move(request.description), kMaxDescription,
                                            errors::kDescriptionTooLong));
    ZELTA_TRY_ASSIGN(auto avatar,
                     tidy(std::move(request.avatar), kMaxAvatar, errors::kAvatarTooLong));
    // Anything other than Group is treated as a channel here, both for the default avatar and for
    // privacy.
    const bool group = request.type == db::ChatType::Group;
    if (!avatar) {
        avatar = std::string(group ? kGroupAvatar : kChannelAvatar);
    }
    const auto now = ctx.clock.now();
    db::ChatRecord chat{.id = auth::new_id(ctx.random),
                        .type = request.type,
                        .name = std::move(name),
                        .description = std::move(description),
                        .avatar = std::move(avatar),
                        .isPrivate = group && request.isPrivate,
                        .creatorId = caller.userId,
                        .e2eeEnabled = false,
                        .createdAt = now,
                        .updatedAt = now};

    // Validation is done before the transaction, so bad input never takes the write lock.
    ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
    // No pair key: groups and channels are never looked up by pair.
    ZELTA_TRY(ctx.store.chats().insert(chat, std::nullopt));
    ZELTA_TRY(insert_member(ctx, chat.id, caller.userId, db::MemberRole::Owner, now));
    auto& memberIds = request.memberIds;
    // Sorting and removing duplicates keep a repeated id from being inserted twice, e.g. [b, a, b]
    // becomes [a, b].
    std::sort(memberIds.begin(), memberIds.end());
    memberIds.erase(std::unique(memberIds.begin(), memberIds.end()), memberIds.end());
    for (const auto& memberId : memberIds) {
        // The caller was already added as owner.
        if (memberId == caller.userId) {
            continue;
        }
        // An unknown member id returns 404 before the commit, so no chat is committed for that
        // request.
        ZELTA_TRY(require_user(ctx, memberId));
        ZELTA_TRY(insert_member(ctx, chat.id, memberId, db::MemberRole::Member, now));
    }
    ZELTA_TRY(tx->commit());
    return chat;
}

Result<DirectoryView> directory_view(ChatContext& ctx, const db::ChatRecord& chat,
                                     std::string_view viewerId) {
    ZELTA_TRY_ASSIGN(auto entry, ctx.store.chats().directory_entry(chat, viewerId));
    ZELTA_TRY_ASSIGN(const auto members, ctx.store.chats().members(chat.id));
    DirectoryView view{.entry = std::move(entry), .ownerIds = {}, .adminIds = {}};
    for (const auto& member : members) {
        if (member.role == db::MemberRole::Owner) {
            view.ownerIds.push_back(member.userId);
        }
        // Admins include owners, since every role other than Member counts. For roles Owner(x),
        // Admin(y), Member(z), ownerIds is [x] and adminIds is [x, y].
        if (member.role != db::MemberRole::Member) {
            view.adminIds.push_back(member.userId);
        }
    }
    return view;
}

// A group or channel of that type as the caller may see it: a private group is shown to its
// members only.
// The group or channel of that type with the id; 404 for any other chat.
Result<db::ChatRecord> directory_record(ChatContext& ctx, db::ChatType type, std::string_view id) {
    ZELTA_TRY_ASSIGN(auto chat, ctx.store.chats().find(id));
    // A chat that exists but has a different type is answered like a missing one, e.g. a channel
    // id asked for as a group.
    if (!chat || chat->type != type) {
        return refusal(ErrorCode::NotFound, not_found_text(type));
    }
    return std::move(*chat);
}

Result<db::ChatRecord> directory_chat(ChatContext& ctx, const auth::Principal& caller,
                                      db::ChatType type, std::string_view id) {
    ZELTA_TRY_ASSIGN(auto chat, directory_record(ctx, type, id));
    // Public groups and channels are shown to anyone. A private one is shown only when the caller
    // holds a membership row.
    if (chat.isPrivate) {
        ZELTA_TRY_ASSIGN(const auto member, membership(ctx, id, caller.userId));
        if (!member) {
            // 403 rather than 404, so the caller learns the group exists but is closed.
            return refusal(ErrorCode::Forbidden, errors::kPrivateGroup);
        }
    }
    return chat;
}

Result<std::vector<MemberView>> member_views(ChatContext& ctx, std::string_view chatId) {
    ZELTA_TRY_ASSIGN(auto members, ctx.store.chats().members(chatId));
    std::vector<MemberView> views;
    views.reserve(members.size());
    for (auto& member : members) {
        // The user is none for a member whose account is gone. The context cache means each user
        // is read at most once per context.
        ZELTA_TRY_ASSIGN(auto user, ctx.user(member.userId));
        views.push_back({.member = std::move(member), .user = std::move(user)});
    }
    return views;
}

Result<void> remove_from_chat(ChatContext& ctx, const db::ChatRecord& chat,
                              const auth::Principal& caller, std::string_view userId) {
    // Both membership reads and the removal share one transaction, so the rights check sees the
    // rows that are then removed.
    ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
    ZELTA_TRY_ASSIGN(const auto self, membership(ctx, chat.id, caller.userId));
    ZELTA_TRY_ASSIGN(const auto target, membership(ctx, chat.id, userId));
    // When the target is not a member: removing yourself gives 400, removing someone from a chat
    // you are not in gives 403, and otherwise it gives 404.
    if (!target) {
        if (caller.userId == userId) {
            return refusal(ErrorCode::BadRequest, errors::kNotAMember);
        }
        if (!self) {
            return refusal(ErrorCode::Forbidden, errors::kMembersOnly);
        }
        return refusal(ErrorCode::NotFound, errors::kMemberNotFound);
    }
    // check_can_remove decides from the caller's own membership, which may be none, and the
    // target's.
    ZELTA_TRY(check_can_remove(chat, self, *target));
    ZELTA_TRY_ASSIGN([[maybe_unused]] const bool removed,
                     ctx.store.chats().remove_member(chat.id, userId));
    ZELTA_TRY(tx->commit());
    // The notice is sent after the commit, so listeners hear only of removals that were stored.
    ctx.events.left_chat(chat.id, userId);
    return {};
}

}  // namespace

// Memoises lookups, including misses: a missing user is stored as none and not queried again. The
// cache lives as long as the context, so changes made after the first lookup are not seen.
Result<std::optional<db::UserRecord>> ChatContext::user(const std::string& userId) {
    if (const auto known = users_.find(userId); known != users_.end()) {
        return known->second;
    }
    ZELTA_TRY_ASSIGN(auto user, store.users().find_by_id(userId));
    users_.emplace(userId, user);
    return user;
}

Result<db::ChatRecord> load_chat(ChatContext& ctx, std::string_view chatId) {
    // found turns an empty result into 404 with the given text.
    return found(ctx.store.chats().find(chatId), errors::kChatNotFound);
}

Result<db::ChatRecord> chat_for(ChatContext& ctx, const auth::Principal& caller,
                                std::string_view chatId, ChatAction action) {
    // One store call returns the chat together with the caller's membership, which may be none.
    // check_chat_right then decides from both whether `action` is allowed.
    ZELTA_TRY_ASSIGN(auto chat, found(ctx.store.chats().find_with_member(chatId, caller.userId),
                                      errors::kChatNotFound));
    ZELTA_TRY(check_chat_right(chat.chat, chat.member, action));
    return std::move(chat.chat);
}

Result<MessageView> message_view(ChatContext& ctx, db::MessageRecord message,
                                 std::string_view viewerId) {
    // Reactions are read for this viewer, so each summary can say whether the viewer reacted.
    ZELTA_TRY_ASSIGN(auto reactions, ctx.store.messages().reactions(message.id, viewerId));
    ZELTA_TRY_ASSIGN(auto author, ctx.user(message.userId));
    return MessageView{.message = std::move(message),
                       .reactions = std::move(reactions),
                       .author = std::move(author)};
}

Result<MessageView> new_message_view(ChatContext& ctx, db::MessageRecord message) {
    ZELTA_TRY_ASSIGN(auto author, ctx.user(message.userId));
    return MessageView{.message = std::move(message), .reactions = {}, .author = std::move(author)};
}

// The view gathers the members with their users, the latest message as the viewer sees it, and the
// viewer's unread count.
Result<ChatView> chat_view(ChatContext& ctx, db::ChatRecord chat, std::string_view viewerId) {
    ChatView view;
    ZELTA_TRY_ASSIGN(view.members, member_views(ctx, chat.id));
    ZELTA_TRY_ASSIGN(auto last, ctx.store.messages().latest(chat.id));
    if (last) {
        ZELTA_TRY_ASSIGN(view.lastMessage, message_view(ctx, std::move(*last), viewerId));
    }
    ZELTA_TRY_ASSIGN(view.unreadCount, ctx.store.chats().unread_count(chat.id, viewerId));
    // The chat is moved in last, because its id is used by the reads above.
    view.chat = std::move(chat);
    return view;
}

Result<std::vector<ChatView>> list_chats(ChatContext& ctx, const auth::Principal& caller) {
    ZELTA_TRY_ASSIGN(auto chats, ctx.store.chats().list_for_user(caller.userId));
    std::vector<ChatView> views;
    views.reserve(chats.size());
    for (auto& chat : chats) {
        // Views are built one by one. An error for any chat fails the whole list.
        ZELTA_TRY_ASSIGN(auto view, chat_view(ctx, std::move(chat), caller.userId));
        views.push_back(std::move(view));
    }
    return views;
}

Result<ChatView> get_chat(ChatContext& ctx, const auth::Principal& caller,
                          std::string_view chatId) {
    ZELTA_TRY_ASSIGN(auto chat, chat_for(ctx, caller, chatId, ChatAction::Read));
    return chat_view(ctx, std::move(chat), caller.userId);
}

Result<ChatView> create_chat(ChatContext& ctx, const auth::Principal& caller,
                             CreateChatRequest request) {
    switch (request.type) {
        case db::ChatType::Direct: {
            auto& ids = request.memberIds;
            // The caller is removed and duplicates dropped, and exactly one id must remain: [me,
            // x, x] opens the chat with x, while [me] or [x, y] gives 400.
            ids.erase(std::remove(ids.begin(), ids.end(), caller.userId), ids.end());
            std::sort(ids.begin(), ids.end());
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
            if (ids.size() != 1) {
                return refusal(ErrorCode::BadRequest, errors::kDirectNeedsOneMember);
            }
            return open_direct_chat(ctx, caller, ids.front());
        }
        case db::ChatType::Assistant:
            // Every other request field is ignored for the assistant chat.
            return open_assistant_chat(ctx, caller);
        case db::ChatType::Group:
        case db::ChatType::Channel:
            break;
    }
    // Only groups and channels reach this point.
    ZELTA_TRY_ASSIGN(auto chat, new_group_or_channel(ctx, caller, std::move(request)));
    return chat_view(ctx, std::move(chat), caller.userId);
}

Result<void> delete_chat(ChatContext& ctx, const auth::Principal& caller, std::string_view chatId) {
    // The transaction is begun before the rights check, so the rights, the member list and the
    // removal all agree.
    ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
    ZELTA_TRY_ASSIGN(const auto chat, chat_for(ctx, caller, chatId, ChatAction::Delete));
    // Member ids are read before the removal, since they are needed afterwards for the notices.
    ZELTA_TRY_ASSIGN(const auto members, ctx.store.chats().member_ids(chatId));
    ZELTA_TRY_ASSIGN([[maybe_unused]] const bool removed, ctx.store.chats().remove(chat.id));
    ZELTA_TRY(tx->commit());
    // Every former member is told after the commit.
    for (const auto& member : members) {
        ctx.events.left_chat(chat.id, member);
    }
    return {};
}

Result<ChatView> open_direct_chat(ChatContext& ctx, const auth::Principal& caller,
                                  std::string_view otherUserId) {
    const std::string other(otherUserId);
    // Checked here as well because this function is also called directly, not only through
    // create_chat.
    if (other == caller.userId) {
        return refusal(ErrorCode::BadRequest, errors::kSelfDirectChat);
    }
    // The other user must exist before the transaction is begun.
    ZELTA_TRY(require_user(ctx, other));
    ZELTA_TRY_ASSIGN(
        auto chat,
        find_or_create_pair_chat(
            ctx, direct_pair_key(caller.userId, other), [&]() -> Result<db::ChatRecord> {
                const auto now = ctx.clock.now();
                db::ChatRecord created{.id = auth::new_id(ctx.random),
                                       .type = db::ChatType::Direct,
                                       .creatorId = caller.userId,
                                       .createdAt = now,
                                       .updatedAt = now};
                // The pair key is computed the same way as the one used for the lookup, so later
                // opens by either user find this chat.
                ZELTA_TRY(ctx.store.chats().insert(created, direct_pair_key(caller.userId, other)));
                // Both users join as plain members, so neither owns a direct chat.
                ZELTA_TRY(
                    insert_member(ctx, created.id, caller.userId, db::MemberRole::Member, now));
                ZELTA_TRY(insert_member(ctx, created.id, other, db::MemberRole::Member, now));
                return created;
            }));
    return chat_view(ctx, std::move(chat), caller.userId);
}

Result<bool> direct_chat_partners(ChatContext& ctx, std::string_view userId,
                                  std::string_view otherUserId) {
    if (userId == otherUserId) {
        return false;
    }
    // Both users must still be members: a pair chat that one of them has left gives false.
    ZELTA_TRY_ASSIGN(const auto chat,
                     ctx.store.chats().find_by_pair_key(direct_pair_key(userId, otherUserId)));
    if (!chat) {
        return false;
    }
    ZELTA_TRY_ASSIGN(const auto mine, membership(ctx, chat->id, userId));
    ZELTA_TRY_ASSIGN(const auto theirs, membership(ctx, chat->id, otherUserId));
    return mine.has_value() && theirs.has_value();
}

Result<ChatView> open_assistant_chat(ChatContext& ctx, const auth::Principal& caller) {
    ZELTA_TRY_ASSIGN(
        auto chat,
        find_or_create_pair_chat(
            ctx, assistant_pair_key(caller.userId), [&]() -> Result<db::ChatRecord> {
                const auto now = ctx.clock.now();
                db::ChatRecord created{.id = auth::new_id(ctx.random),
                                       .type = db::ChatType::Assistant,
                                       .name = std::string(kAssistantChatName),
                                       .creatorId = caller.userId,
                                       .createdAt = now,
                                       .updatedAt = now};
                ZELTA_TRY(ctx.store.chats().insert(created, assistant_pair_key(caller.userId)));
                // The caller is the only member and its owner.
                ZELTA_TRY(
                    insert_member(ctx, created.id, caller.userId, db::MemberRole::Owner, now));
                return created;
            }));
    return chat_view(ctx, std::move(chat), caller.userId);
}

Result<MemberView> add_member(ChatContext& ctx, const auth::Principal& caller,
                              std::string_view chatId, std::string_view userId) {
    const std::string newMember(userId);
    // The user must exist before the transaction is begun. This also loads the user into the cache
    // used for the reply.
    ZELTA_TRY(require_user(ctx, newMember));
    ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
    // The rights check is inside the transaction, so the member check and the insert see the same
    // state.
    ZELTA_TRY_ASSIGN(const auto chat, chat_for(ctx, caller, chatId, ChatAction::ManageMembers));
    ZELTA_TRY_ASSIGN(const auto existing, membership(ctx, chatId, newMember));
    if (existing) {
        // Adding someone who is already a member gives 409 rather than a second row.
        return refusal(ErrorCode::Conflict, errors::kAlreadyMember);
    }
    ZELTA_TRY(insert_member(ctx, chat.id, newMember, db::MemberRole::Member, ctx.clock.now()));
    // Read back to return the stored row, with its id and join time.
    ZELTA_TRY_ASSIGN(auto member, membership(ctx, chatId, newMember));
    ZELTA_TRY(tx->commit());
    ZELTA_TRY_ASSIGN(auto user, ctx.user(newMember));
    return MemberView{.member = std::move(*member), .user = std::move(user)};
}

Result<void> remove_member(ChatContext& ctx, const auth::Principal& caller, std::string_view chatId,
                           std::string_view userId) {
    // 404 when the chat is missing. Naming yourself as the user means leaving.
    ZELTA_TRY_ASSIGN(const auto chat, load_chat(ctx, chatId));
    return remove_from_chat(ctx, chat, caller, userId);
}

Result<void> mark_read(ChatContext& ctx, const auth::Principal& caller, std::string_view chatId) {
    // Being allowed to read the chat is enough to mark it as read.
    ZELTA_TRY_ASSIGN(const auto chat, chat_for(ctx, caller, chatId, ChatAction::Read));
    ZELTA_TRY_ASSIGN([[maybe_unused]] const bool marked,
                     ctx.store.chats().mark_read(chat.id, caller.userId));
    return {};
}

Result<std::vector<DirectoryView>> list_directory(ChatContext& ctx, const auth::Principal& caller,
                                                  db::ChatType type, db::PrivacyFilter privacy) {
    // The store filters the entries by type, viewer and privacy. Each entry then costs its own
    // members query in directory_view.
    ZELTA_TRY_ASSIGN(auto entries, ctx.store.chats().directory(type, caller.userId, privacy));
    std::vector<DirectoryView> views;
    views.reserve(entries.size());
    for (auto& entry : entries) {
        ZELTA_TRY_ASSIGN(auto view, directory_view(ctx, entry.chat, caller.userId));
        views.push_back(std::move(view));
    }
    return views;
}

Result<DirectoryView> get_directory_chat(ChatContext& ctx, const auth::Principal& caller,
                                         db::ChatType type, std::string_view id) {
    ZELTA_TRY_ASSIGN(const auto chat, directory_chat(ctx, caller, type, id));
    return directory_view(ctx, chat, caller.userId);
}

Result<std::vector<MemberView>> directory_members(ChatContext& ctx, const auth::Principal& caller,
                                                  db::ChatType type, std::string_view id) {
    ZELTA_TRY_ASSIGN(const auto chat, directory_chat(ctx, caller, type, id));
    return member_views(ctx, chat.id);
}

Result<DirectoryView> create_directory_chat(ChatContext& ctx, const auth::Principal& caller,
                                            CreateChatRequest request) {
    ZELTA_TRY_ASSIGN(const auto chat, new_group_or_channel(ctx, caller, std::move(request)));
    return directory_view(ctx, chat, caller.userId);
}

Result<DirectoryView> join_directory_chat(ChatContext& ctx, const auth::Principal& caller,
                                          db::ChatType type, std::string_view id) {
    {
        ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
        ZELTA_TRY_ASSIGN(const auto chat, directory_record(ctx, type, id));
        ZELTA_TRY_ASSIGN(const auto member, membership(ctx, id, caller.userId));
        if (!member) {
            // check_can_join decides whether this chat may be joined without an invite.
            ZELTA_TRY(check_can_join(chat));
            ZELTA_TRY(
                insert_member(ctx, id, caller.userId, db::MemberRole::Member, ctx.clock.now()));
            ZELTA_TRY(tx->commit());
        }
    }
    // Read back through directory_chat, whose privacy check sees the caller's new membership row.
    return get_directory_chat(ctx, caller, type, id);
}

Result<void> leave_directory_chat(ChatContext& ctx, const auth::Principal& caller,
                                  db::ChatType type, std::string_view id) {
    // The type is checked first, so an id given under the wrong directory gets that directory's
    // 404.
    ZELTA_TRY_ASSIGN(const auto chat, directory_record(ctx, type, id));
    return remove_from_chat(ctx, chat, caller, caller.userId);
}

}  // namespace zelta::chats
