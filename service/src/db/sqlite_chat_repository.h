/*
 * Declares the SQLite-backed ChatRepository. Each method prepares and runs its statements on the
 * Connection passed in at construction; the repository only refers to that Connection and does not
 * own it, so the Connection must outlive the repository. The methods cover chat records, their
 * membership, per-member read markers and the relations between users that come from sharing
 * chats.
 */
#pragma once

#include "db/chat_repository.h"

namespace zelta::db {

class Connection;

class SqliteChatRepository final : public ChatRepository {
public:
    // Keeps only the reference; no statements are prepared until a method runs.
    explicit SqliteChatRepository(Connection& connection) : connection_(connection) {}

    Result<void> insert(const ChatRecord& chat, std::optional<std::string_view> pairKey) override;
    Result<std::optional<ChatRecord>> find(std::string_view chatId) override;
    Result<std::optional<ChatWithMember>> find_with_member(std::string_view chatId,
                                                           std::string_view userId) override;
    Result<std::optional<ChatRecord>> find_by_pair_key(std::string_view pairKey) override;
    Result<std::vector<ChatRecord>> list_for_user(std::string_view userId) override;
    Result<std::vector<DirectoryEntry>> directory(ChatType type, std::string_view viewerId,
                                                  PrivacyFilter privacy) override;
    Result<DirectoryEntry> directory_entry(const ChatRecord& chat,
                                           std::string_view viewerId) override;
    Result<bool> enable_e2ee(std::string_view chatId) override;
    Result<bool> remove(std::string_view chatId) override;

    Result<void> add_member(const MemberRecord& member) override;
    Result<std::optional<MemberRecord>> find_member(std::string_view chatId,
                                                    std::string_view userId) override;
    Result<std::vector<MemberRecord>> members(std::string_view chatId) override;
    Result<std::vector<std::string>> member_ids(std::string_view chatId) override;
    Result<bool> remove_member(std::string_view chatId, std::string_view userId) override;

    Result<bool> mark_read(std::string_view chatId, std::string_view userId) override;
    Result<std::int64_t> unread_count(std::string_view chatId, std::string_view userId) override;
    Result<std::vector<std::string>> chat_partners(std::string_view userId) override;
    Result<bool> share_a_chat(std::string_view userId, std::string_view otherUserId) override;

private:
    // Every query of this repository is prepared on this connection, so the connection's
    // transaction state is shared with whoever else uses it.
    Connection& connection_;
};

}  // namespace zelta::db
