/*
 * Declares the PostgreSQL implementation of MessageRepository. It keeps a reference to a
 * PgConnection it does not own and runs every operation on that connection, so the connection must
 * outlive the repository. The forward declaration keeps the connection's header out of files that
 * only hold the repository.
 */
#pragma once

#include "db/message_repository.h"

namespace zelta::db {

class PgConnection;

class PgMessageRepository final : public MessageRepository {
public:
    // explicit, so a PgConnection is never silently turned into a repository where a
    // MessageRepository is expected.
    explicit PgMessageRepository(PgConnection& connection) : connection_(connection) {}

    Result<void> insert(const MessageRecord& message) override;
    Result<std::optional<MessageRecord>> find(std::string_view id) override;
    Result<HistoryPage> page(const HistoryQuery& query) override;
    Result<std::optional<MessageRecord>> latest(std::string_view chatId) override;
    Result<bool> update_content(std::string_view id, std::string_view content,
                                TimePoint now) override;
    Result<bool> update_content_and_metadata(std::string_view id, std::string_view content,
                                             std::string_view metadata, TimePoint now) override;
    Result<bool> remove(std::string_view id) override;

    Result<bool> add_reaction(std::string_view messageId, std::string_view userId,
                              std::string_view emoji, TimePoint now) override;
    Result<bool> remove_reaction(std::string_view messageId, std::string_view userId,
                                 std::string_view emoji) override;
    Result<std::vector<ReactionSummary>> reactions(std::string_view messageId,
                                                   std::string_view viewerId) override;

    Result<void> insert_send_key(const SendKeyRecord& sendKey) override;
    Result<std::optional<SendKeyRecord>> find_send_key(std::string_view userId,
                                                       std::string_view key) override;
    Result<std::int64_t> remove_send_keys_before(TimePoint cutoff) override;

    Result<void> insert_share(const ShareRecord& share) override;
    Result<std::optional<ShareRecord>> find_share(std::string_view id) override;
    // Looks a share up by its token hash and counts one view in the same step; an unknown hash
    // gives no share.
    Result<std::optional<ShareRecord>> view_share(const TokenHash& tokenHash) override;
    Result<bool> remove_share(std::string_view id) override;

private:
    // A reference member, so the class cannot be copy-assigned. Whatever state the connection
    // carries, such as an open transaction, is shared with other code using the same connection.
    PgConnection& connection_;
};

}  // namespace zelta::db
