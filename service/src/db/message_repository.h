#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/result.h"
#include "db/session_repository.h"

namespace zelta::db {

struct MessageRecord {
    std::string id{};
    std::string chatId{};
    std::string userId{};  // an account id, or "assistant"
    std::string content{};
    std::string type{};
    std::string metadata{};  // a JSON object's text; reactions are kept apart
    std::optional<std::string> replyToId{};
    TimePoint createdAt{};
    TimePoint updatedAt{};
    std::optional<TimePoint> editedAt{};
};

struct ReactionSummary {
    std::string emoji{};
    std::int64_t count = 0;
    bool reactedByMe = false;
};

// One page of a chat's history. With `afterMessageId` naming a message of the chat the page holds
// up to `limit` messages after it (HistoryMode::Delta); otherwise the `limit` messages that come
// `offset` messages before the newest end (HistoryMode::Offset). Either way in ascending order.
struct HistoryQuery {
    std::string chatId{};
    int limit = 50;
    int offset = 0;
    std::optional<std::string> afterMessageId{};
};

enum class HistoryMode { Offset, Delta };

struct HistoryPage {
    std::vector<MessageRecord> messages{};
    HistoryMode mode = HistoryMode::Offset;
};

// A public link to one message: the token is held only as its hash, the snapshot (JSON text) is
// what visitors see.
struct ShareRecord {
    std::string id{};
    TokenHash tokenHash{};
    std::string messageId{};
    std::string creatorId{};
    std::string snapshot{};
    std::int64_t viewCount = 0;
    TimePoint createdAt{};
};

// The key a client chose for one of its sends, naming the message that send stored.
struct SendKeyRecord {
    std::string userId{};
    std::string key{};
    std::string messageId{};
    TimePoint createdAt{};
};

class MessageRepository {
public:
    virtual ~MessageRepository() = default;

    // Stores the message, and its time becomes its chat's last update, in one step.
    [[nodiscard]] virtual Result<void> insert(const MessageRecord& message) = 0;
    [[nodiscard]] virtual Result<std::optional<MessageRecord>> find(std::string_view id) = 0;
    [[nodiscard]] virtual Result<HistoryPage> page(const HistoryQuery& query) = 0;
    [[nodiscard]] virtual Result<std::optional<MessageRecord>> latest(std::string_view chatId) = 0;
    // False when there is no such message.
    [[nodiscard]] virtual Result<bool> update_content(std::string_view id, std::string_view content,
                                                      TimePoint now) = 0;
    // The same, with the message's metadata (JSON object text) replaced too: an encrypted
    // message's new ciphertext and the envelope it was sealed with change together.
    [[nodiscard]] virtual Result<bool> update_content_and_metadata(std::string_view id,
                                                                   std::string_view content,
                                                                   std::string_view metadata,
                                                                   TimePoint now) = 0;
    [[nodiscard]] virtual Result<bool> remove(std::string_view id) = 0;

    // False when the user had already reacted with that emoji (add) or had not (remove).
    [[nodiscard]] virtual Result<bool> add_reaction(std::string_view messageId,
                                                    std::string_view userId, std::string_view emoji,
                                                    TimePoint now) = 0;
    [[nodiscard]] virtual Result<bool> remove_reaction(std::string_view messageId,
                                                       std::string_view userId,
                                                       std::string_view emoji) = 0;
    // In order of each emoji's first use.
    [[nodiscard]] virtual Result<std::vector<ReactionSummary>> reactions(
        std::string_view messageId, std::string_view viewerId) = 0;

    // Fails with Conflict when the user already has this key.
    [[nodiscard]] virtual Result<void> insert_send_key(const SendKeyRecord& sendKey) = 0;
    [[nodiscard]] virtual Result<std::optional<SendKeyRecord>> find_send_key(
        std::string_view userId, std::string_view key) = 0;
    // Forgets every key made before `cutoff`; answers how many.
    [[nodiscard]] virtual Result<std::int64_t> remove_send_keys_before(TimePoint cutoff) = 0;

    [[nodiscard]] virtual Result<void> insert_share(const ShareRecord& share) = 0;
    [[nodiscard]] virtual Result<std::optional<ShareRecord>> find_share(std::string_view id) = 0;
    // Counts one view and answers the share as it is after it.
    [[nodiscard]] virtual Result<std::optional<ShareRecord>> view_share(
        const TokenHash& tokenHash) = 0;
    [[nodiscard]] virtual Result<bool> remove_share(std::string_view id) = 0;
};

}  // namespace zelta::db
