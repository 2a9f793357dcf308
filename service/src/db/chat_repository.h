#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/result.h"

namespace zelta::db {

enum class ChatType { Direct, Group, Channel, Assistant };
enum class MemberRole { Owner, Admin, Member };

// The names stored and sent for the enums ("direct", "owner"...), and back.
std::string_view chat_type_name(ChatType type);
std::optional<ChatType> parse_chat_type(std::string_view name);
std::string_view member_role_name(MemberRole role);
std::optional<MemberRole> parse_member_role(std::string_view name);

struct ChatRecord {
    std::string id{};
    ChatType type = ChatType::Direct;
    std::optional<std::string> name{};
    std::optional<std::string> description{};
    std::optional<std::string> avatar{};  // groups and channels: an emoji
    bool isPrivate = false;               // groups only: joined by invitation
    std::string creatorId{};
    bool e2eeEnabled = false;
    TimePoint createdAt{};
    TimePoint updatedAt{};
};

struct MemberRecord {
    std::string id{};
    std::string chatId{};
    std::string userId{};
    MemberRole role = MemberRole::Member;
    TimePoint joinedAt{};
};

// A chat and one user's membership of it, when they have one.
struct ChatWithMember {
    ChatRecord chat;
    std::optional<MemberRecord> member;
};

// A group or channel as its directory lists it, seen by one user.
struct DirectoryEntry {
    ChatRecord chat{};
    std::int64_t memberCount = 0;
    bool isMember = false;
};

// Which groups a directory listing holds. Private groups are listed only to their members. The
// numbers are what the directory queries compare with.
enum class PrivacyFilter { All = 0, Public = 1, Private = 2 };

class ChatRepository {
public:
    virtual ~ChatRepository() = default;

    // `pairKey` makes a chat unique for a set of people: the direct chat of two users, the
    // assistant chat of one. Inserting a second chat with the same key fails with Conflict.
    [[nodiscard]] virtual Result<void> insert(const ChatRecord& chat,
                                              std::optional<std::string_view> pairKey) = 0;
    [[nodiscard]] virtual Result<std::optional<ChatRecord>> find(std::string_view chatId) = 0;
    // The chat with the user's membership, in one look-up: what every check of a user's rights
    // in a chat starts from. Nothing when there is no such chat.
    [[nodiscard]] virtual Result<std::optional<ChatWithMember>> find_with_member(
        std::string_view chatId, std::string_view userId) = 0;
    [[nodiscard]] virtual Result<std::optional<ChatRecord>> find_by_pair_key(
        std::string_view pairKey) = 0;
    // The user's chats, the most recently active (newest message, else creation) first.
    [[nodiscard]] virtual Result<std::vector<ChatRecord>> list_for_user(
        std::string_view userId) = 0;
    // Groups or channels in name order, as `viewerId` may see them.
    [[nodiscard]] virtual Result<std::vector<DirectoryEntry>> directory(ChatType type,
                                                                        std::string_view viewerId,
                                                                        PrivacyFilter privacy) = 0;
    [[nodiscard]] virtual Result<DirectoryEntry> directory_entry(const ChatRecord& chat,
                                                                 std::string_view viewerId) = 0;
    // Switches end-to-end encryption on for the chat, only if it is off: true when this call
    // switched it, false when it was on already or there is no such chat. Of two concurrent
    // calls exactly one answers true.
    [[nodiscard]] virtual Result<bool> enable_e2ee(std::string_view chatId) = 0;
    // Removes the chat with its members and messages; false when there was none.
    [[nodiscard]] virtual Result<bool> remove(std::string_view chatId) = 0;

    // Fails with Conflict when the user is already a member.
    [[nodiscard]] virtual Result<void> add_member(const MemberRecord& member) = 0;
    [[nodiscard]] virtual Result<std::optional<MemberRecord>> find_member(
        std::string_view chatId, std::string_view userId) = 0;
    // In joining order.
    [[nodiscard]] virtual Result<std::vector<MemberRecord>> members(std::string_view chatId) = 0;
    [[nodiscard]] virtual Result<std::vector<std::string>> member_ids(std::string_view chatId) = 0;
    [[nodiscard]] virtual Result<bool> remove_member(std::string_view chatId,
                                                     std::string_view userId) = 0;

    // Marks everything in the chat as seen by the member; false when they are not a member.
    [[nodiscard]] virtual Result<bool> mark_read(std::string_view chatId,
                                                 std::string_view userId) = 0;
    // Messages by others that arrived after the member's read marker.
    [[nodiscard]] virtual Result<std::int64_t> unread_count(std::string_view chatId,
                                                            std::string_view userId) = 0;

    // Everyone who shares at least one chat with the user, the user left out.
    [[nodiscard]] virtual Result<std::vector<std::string>> chat_partners(
        std::string_view userId) = 0;
    // Whether two different users are both members of at least one chat.
    [[nodiscard]] virtual Result<bool> share_a_chat(std::string_view userId,
                                                    std::string_view otherUserId) = 0;
};

}  // namespace zelta::db
