/*
 * Message handlers: history paging, send, edit, delete, reactions, translation and public shares
 * of a single message. Every writing handler follows one order: begin an Immediate transaction,
 * check the caller's right, change the store, queue the announcements in an Announcements, commit,
 * and only then send. Any refusal or store error before the commit returns without sending
 * anything. Sends that carry an idempotency key are matched against the caller's earlier sends,
 * and sends to an assistant chat are answered after the question has been committed. Messages
 * under an e2ee envelope are limited to direct text chats and are never translated or shared.
 */
#include "handlers/chats/messages.h"

#include <boost/json/serialize.hpp>
#include <chrono>
#include <string>

#include "common/json_parse.h"
#include "common/realtime_events.h"
#include "db/chat_repository.h"
#include "db/message_repository.h"
#include "db/store.h"
#include "handlers/auth/tokens.h"
#include "handlers/auth/validation.h"
#include "handlers/calls/call_errors.h"
#include "handlers/calls/call_wire.h"
#include "handlers/chats/announcements.h"
#include "handlers/chats/assistant.h"
#include "handlers/chats/chat_errors.h"
#include "handlers/chats/chat_json.h"
#include "handlers/chats/chat_rights.h"
#include "handlers/chats/chat_wire.h"
#include "handlers/chats/chats.h"
#include "handlers/e2ee/e2ee_errors.h"
#include "handlers/e2ee/envelope.h"
#include "handlers/uploads/image_address.h"
#include "net/log.h"

namespace zelta::chats {

namespace json = boost::json;

namespace {

// Counted in bytes, not characters, and measured before any trimming.
constexpr std::size_t kMaxContentBytes = 65536;
constexpr std::size_t kMaxTypeLength = 32;
// Counted in UTF-8 bytes after trimming, so "👍" uses 4 of the 32.
constexpr std::size_t kMaxEmojiBytes = 32;
constexpr std::string_view kTextType = "text";
constexpr std::string_view kImageType = "image";
constexpr std::string_view kCloudFileType = "cloud_file";
// How long a send's idempotency key finds the message it stored.
constexpr auto kIdempotencyKeyLifetime = std::chrono::hours(24);

// Accepts 1 to 32 characters, each a lowercase ASCII letter or '_': "cloud_file" passes, while
// "Text", "call-1" and "" fail.
bool valid_type(std::string_view type) {
    if (type.empty() || type.size() > kMaxTypeLength) {
        return false;
    }
    for (const char c : type) {
        if (!((c >= 'a' && c <= 'z') || c == '_')) {
            return false;
        }
    }
    return true;
}

// Text and images need content; other kinds (files, notices) may carry theirs in metadata. Answers
// the content to store: an image's address normalised.
Result<std::string> checked_content(std::string_view type, std::string content) {
    // The size limit is checked first, on the untrimmed text, so 65537 spaces are refused as too
    // long rather than as empty.
    if (content.size() > kMaxContentBytes) {
        return refusal(ErrorCode::BadRequest, errors::kContentTooLong);
    }
    const bool needsContent = type == kTextType || type == kImageType;
    // Content that is only whitespace counts as empty for text and images.
    if (needsContent && auth::trim(content).empty()) {
        return refusal(ErrorCode::BadRequest, errors::kContentRequired);
    }
    // An image message's content becomes an <img> source on every member's screen.
    if (type == kImageType) {
        // It is the normalised form that gets stored, not what the client sent.
        auto address = uploads::normalise_image_address(content);
        if (!address) {
            return refusal(ErrorCode::BadRequest, errors::kBadImageAddress);
        }
        return std::move(*address);
    }
    // Other types keep their content exactly as sent, even if it is empty.
    return content;
}

// The metadata a message was stored with, as an object (empty when the text is not one).
json::object stored_metadata(const db::MessageRecord& message) {
    // Unparsable text or a non-object value such as "[]" gives an empty object, so callers see it
    // as "no envelope".
    boost::system::error_code ec;
    auto parsed = parse_json(message.metadata, ec);
    if (ec || !parsed.is_object()) {
        return {};
    }
    return std::move(parsed.get_object());
}

// An encrypted message is text (ciphertext of text) under a usable envelope.
Result<void> check_encrypted_send(const SendMessageRequest& request) {
    // The envelope is checked before the type, so a bad envelope on an image is refused for its
    // envelope.
    ZELTA_TRY(e2ee::check_envelope(request.metadata, request.content));
    if (request.type != kTextType) {
        return refusal(ErrorCode::BadRequest, e2ee::errors::kEncryptedTextOnly);
    }
    return {};
}

Result<db::MessageRecord> load_message(ChatContext& ctx, std::string_view messageId) {
    // found() turns a missing id into the not-found refusal.
    return found(ctx.store.messages().find(messageId), errors::kMessageNotFound);
}

// The message, when the caller is a member of its chat.
Result<db::MessageRecord> readable_message(ChatContext& ctx, const auth::Principal& caller,
                                           std::string_view messageId) {
    // A missing message is reported as not found before membership is checked.
    ZELTA_TRY_ASSIGN(auto message, load_message(ctx, messageId));
    // Only the membership check is needed here; the chat record itself is dropped.
    ZELTA_TRY_ASSIGN([[maybe_unused]] const auto chat,
                     chat_for(ctx, caller, message.chatId, ChatAction::Read));
    return message;
}

// The assistant answers in its own chat: "thinking" on, the stored reply, "thinking" off. The
// question is stored already, so a failure here is logged and never becomes the sender's answer.
void answer_as_assistant(ChatContext& ctx, const db::MessageRecord& question,
                         std::string_view userId) {
    // Both payloads are built up front so that the "off" event needs nothing from the attempt.
    const json::object thinking{{wire::kChatId, question.chatId}, {wire::kIsGenerating, true}};
    const json::object done{{wire::kChatId, question.chatId}, {wire::kIsGenerating, false}};
    Announcements before;
    before.to_user(userId, events::kAiGenerating, thinking);
    // Thinking is announced on its own, before the answer's transaction begins.
    before.send(ctx.events);

    Announcements after;
    // An immediately invoked lambda, so that each ZELTA_TRY failure leaves only the lambda and the
    // "off" event below is still queued and sent.
    auto answered = [&]() -> Result<void> {
        const auto now = ctx.clock.now();
        ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
        // The answer is stored as a text reply to the question, under the fixed assistant user id.
        db::MessageRecord stored{.id = auth::new_id(ctx.random),
                                 .chatId = question.chatId,
                                 .userId = std::string(wire::kAssistantUserId),
                                 .content = assistant_reply(question.content),
                                 .type = std::string(kTextType),
                                 .metadata = "{}",
                                 .replyToId = question.id,
                                 .createdAt = now,
                                 .updatedAt = now,
                                 .editedAt = std::nullopt};
        ZELTA_TRY(ctx.store.messages().insert(stored));
        ZELTA_TRY_ASSIGN(const auto view, new_message_view(ctx, std::move(stored)));
        ZELTA_TRY(tx->commit());
        // message:new is queued only after a successful commit, so a failed answer produces just
        // "on" and "off".
        after.to_user(userId, events::kMessageNew, message_json(view));
        return {};
    }();
    if (!answered) {
        net::log_line(net::LogLevel::Error,
                      "cannot store the assistant's answer: " + answered.error().message + " " +
                          answered.error().detail);
    }
    // Queued after any answer, so the client sees the answer before thinking ends.
    after.to_user(userId, events::kAiGenerating, done);
    after.send(ctx.events);
}

// The message an earlier send with the same key stored, when there is one: a repeat is answered
// with it. Expired keys are forgotten first.
Result<std::optional<MessageView>> repeated_send(ChatContext& ctx, const auth::Principal& caller,
                                                 const db::ChatRecord& chat,
                                                 const std::string& key) {
    auto& messages = ctx.store.messages();
    // Keys older than 24 hours are removed before the lookup, so a key used at t and repeated at
    // t+24h+1s is not found and the send is stored anew.
    ZELTA_TRY_ASSIGN([[maybe_unused]] const auto pruned,
                     messages.remove_send_keys_before(ctx.clock.now() - kIdempotencyKeyLifetime));
    // Keys are looked up per sender, so another user's identical key never matches.
    ZELTA_TRY_ASSIGN(const auto earlier, messages.find_send_key(caller.userId, key));
    if (!earlier) {
        return std::optional<MessageView>();
    }
    ZELTA_TRY_ASSIGN(auto message, load_message(ctx, earlier->messageId));
    // A key is bound to the chat it was first used in, and reusing it elsewhere is a 409 conflict
    // rather than a repeat.
    if (message.chatId != chat.id) {
        return refusal(ErrorCode::Conflict, errors::kIdempotencyKeyReused);
    }
    // The earlier message is answered as the caller sees it now, including its current reactions.
    ZELTA_TRY_ASSIGN(auto view, message_view(ctx, std::move(message), caller.userId));
    return std::optional<MessageView>(std::move(view));
}

// Decides whether a message has anything a visitor could see: text and images need non-blank
// content, cloud files need an object under the cloud-file key that holds either file id key, and
// every other type is refused.
bool shareable(const db::MessageRecord& message, const json::object& metadata) {
    if (message.type == kTextType || message.type == kImageType) {
        return !auth::trim(message.content).empty();
    }
    if (message.type == kCloudFileType) {
        const auto* cloud = metadata.if_contains(wire::kCloudFile);
        return cloud != nullptr && cloud->is_object() &&
               (cloud->get_object().contains(wire::kFileId) ||
                cloud->get_object().contains(wire::kPublicFileId));
    }
    return false;
}

}  // namespace

Result<HistoryReply> history(ChatContext& ctx, const auth::Principal& caller,
                             std::string_view chatId, const HistoryRequest& request) {
    // Membership is checked before the store is paged.
    ZELTA_TRY_ASSIGN(const auto chat, chat_for(ctx, caller, chatId, ChatAction::Read));
    // The request's limit, offset and afterMessageId go to the store unchanged, and page.mode
    // reports how the page was chosen.
    ZELTA_TRY_ASSIGN(auto page,
                     ctx.store.messages().page({.chatId = chat.id,
                                                .limit = request.limit,
                                                .offset = request.offset,
                                                .afterMessageId = request.afterMessageId}));
    HistoryReply reply{.messages = {}, .request = request, .mode = page.mode};
    reply.messages.reserve(page.messages.size());
    for (auto& message : page.messages) {
        // A single message whose view cannot be built fails the whole page.
        ZELTA_TRY_ASSIGN(auto view, message_view(ctx, std::move(message), caller.userId));
        reply.messages.push_back(std::move(view));
    }
    return reply;
}

Result<MessageView> send_message(ChatContext& ctx, const auth::Principal& caller,
                                 std::string_view chatId, SendMessageRequest request) {
    // All checks on the request alone come before any transaction is begun.
    if (!valid_type(request.type)) {
        return refusal(ErrorCode::BadRequest, errors::kBadMessageType);
    }
    // Missed calls are the call sessions' record; a client cannot forge one.
    if (request.type == calls::wire::kCallMissedType) {
        return refusal(ErrorCode::BadRequest, calls::errors::kCallMissedReserved);
    }
    // request.content is replaced by its checked form, for example an image address in normalised
    // form.
    ZELTA_TRY_ASSIGN(request.content, checked_content(request.type, std::move(request.content)));
    const bool encrypted = e2ee::has_envelope(request.metadata);
    if (encrypted) {
        ZELTA_TRY(check_encrypted_send(request));
    }
    // Reactions belong to the service, never to what a client sends.
    request.metadata.erase(wire::kReactions);

    // One timestamp serves as both createdAt and updatedAt, and as the idempotency key's
    // createdAt.
    const auto now = ctx.clock.now();
    ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
    // The right to post is checked inside the transaction that stores the message.
    ZELTA_TRY_ASSIGN(const auto chat, chat_for(ctx, caller, chatId, ChatAction::Post));
    // An envelope is sealed for one recipient device; in a group it would reach members who
    // cannot open it, and the assistant would answer ciphertext.
    if (encrypted && chat.type != db::ChatType::Direct) {
        return refusal(ErrorCode::BadRequest, e2ee::errors::kEncryptedInDirectChatsOnly);
    }
    // The repeat check follows the post-right check, so a caller who is not a member is refused
    // before any key is looked up.
    if (request.idempotencyKey) {
        ZELTA_TRY_ASSIGN(auto earlier, repeated_send(ctx, caller, chat, *request.idempotencyKey));
        if (earlier) {
            // A repeat returns the earlier message without inserting, marking read or announcing
            // anything.
            return std::move(*earlier);
        }
    }
    if (request.replyToId) {
        ZELTA_TRY_ASSIGN(const auto target, ctx.store.messages().find(*request.replyToId));
        // The reply target must exist and belong to this chat; a message id from another chat is
        // refused as if it were absent.
        if (!target || target->chatId != chat.id) {
            return refusal(ErrorCode::BadRequest, errors::kReplyNotInChat);
        }
    }
    db::MessageRecord stored{.id = auth::new_id(ctx.random),
                             .chatId = chat.id,
                             .userId = caller.userId,
                             .content = std::move(request.content),
                             .type = std::move(request.type),
                             .metadata = json::serialize(request.metadata),
                             .replyToId = std::move(request.replyToId),
                             .createdAt = now,
                             .updatedAt = now,
                             .editedAt = std::nullopt};
    ZELTA_TRY(ctx.store.messages().insert(stored));
    if (request.idempotencyKey) {
        // In the message's transaction: a crash keeps both or neither.
        ZELTA_TRY(ctx.store.messages().insert_send_key({.userId = caller.userId,
                                                        .key = *request.idempotencyKey,
                                                        .messageId = stored.id,
                                                        .createdAt = now}));
    }
    // The sender has seen what they wrote.
    ZELTA_TRY_ASSIGN([[maybe_unused]] const bool read,
                     ctx.store.chats().mark_read(chat.id, caller.userId));
    ZELTA_TRY_ASSIGN(auto view, new_message_view(ctx, stored));
    Announcements news;
    // Listing the members can fail, and such a failure fails the whole send before it commits.
    ZELTA_TRY(news.to_members(ctx, chat.id, events::kMessageNew, message_json(view)));
    ZELTA_TRY(tx->commit());

    // Sent only after the commit, so members never hear of a message that was rolled back.
    news.send(ctx.events);
    // The answer follows the question's own message:new, so "thinking on" is always announced
    // after the question.
    if (chat.type == db::ChatType::Assistant) {
        answer_as_assistant(ctx, stored, caller.userId);
    }
    return view;
}

Result<MessageView> edit_message(ChatContext& ctx, const auth::Principal& caller,
                                 std::string_view messageId, std::string content,
                                 json::object metadata) {
    // The edit right and the reload below both run inside this transaction.
    ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
    ZELTA_TRY_ASSIGN(auto message, readable_message(ctx, caller, messageId));
    ZELTA_TRY(check_message_right(message, caller.userId, MessageAction::Edit));
    // Content is checked against the stored message's type, not against anything the client sends.
    ZELTA_TRY_ASSIGN(content, checked_content(message.type, std::move(content)));
    // Edits start from the stored metadata, so keys such as reactions are kept.
    auto stored = stored_metadata(message);
    const bool encrypted = e2ee::has_envelope(stored);
    const bool sealed = e2ee::has_envelope(metadata);
    if (encrypted && !sealed) {
        // New plaintext under the old envelope would be stored in the clear.
        return refusal(ErrorCode::BadRequest, e2ee::errors::kEditNeedsEnvelope);
    }
    if (!encrypted && sealed) {
        return refusal(ErrorCode::BadRequest, e2ee::errors::kEditCannotEncrypt);
    }
    // Only the e2ee entry is replaced; any other keys in the client's metadata are ignored.
    if (encrypted) {
        ZELTA_TRY(e2ee::check_envelope(metadata, content));
        stored[wire::kE2ee] = std::move(metadata[wire::kE2ee]);
        ZELTA_TRY_ASSIGN([[maybe_unused]] const bool updated,
                         ctx.store.messages().update_content_and_metadata(
                             message.id, content, json::serialize(stored), ctx.clock.now()));
    } else {
        // A plain edit ignores the client's metadata entirely.
        ZELTA_TRY_ASSIGN([[maybe_unused]] const bool updated,
                         ctx.store.messages().update_content(message.id, content, ctx.clock.now()));
    }
    // Reloaded so the view carries the updatedAt and editedAt values as stored.
    ZELTA_TRY_ASSIGN(message, load_message(ctx, message.id));
    ZELTA_TRY_ASSIGN(auto view, message_view(ctx, std::move(message), caller.userId));
    Announcements news;
    ZELTA_TRY(news.to_members(ctx, view.message.chatId, events::kMessageUpdated,
                              message_update_json(view)));
    ZELTA_TRY(tx->commit());
    news.send(ctx.events);
    return view;
}

Result<void> delete_message(ChatContext& ctx, const auth::Principal& caller,
                            std::string_view messageId) {
    ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
    ZELTA_TRY_ASSIGN(const auto message, readable_message(ctx, caller, messageId));
    // The author-only delete right is checked after membership.
    ZELTA_TRY(check_message_right(message, caller.userId, MessageAction::Delete));
    ZELTA_TRY_ASSIGN([[maybe_unused]] const bool removed, ctx.store.messages().remove(message.id));
    Announcements news;
    // The payload carries only the two ids, because the message no longer exists to render.
    ZELTA_TRY(news.to_members(
        ctx, message.chatId, events::kMessageDeleted,
        json::object{{wire::kMessageId, message.id}, {wire::kChatId, message.chatId}}));
    ZELTA_TRY(tx->commit());
    news.send(ctx.events);
    return {};
}

Result<MessageView> change_reaction(ChatContext& ctx, const auth::Principal& caller,
                                    std::string_view messageId, std::string emoji,
                                    ReactionChange change) {
    // Trimmed first, so " 🔥 " and "🔥" are the same reaction, and a value that is only whitespace
    // is refused like an empty one.
    emoji = auth::trim(emoji);
    if (emoji.empty() || emoji.size() > kMaxEmojiBytes) {
        return refusal(ErrorCode::BadRequest, errors::kEmojiRequired);
    }
    ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
    ZELTA_TRY_ASSIGN(auto message, readable_message(ctx, caller, messageId));
    auto& messages = ctx.store.messages();
    switch (change) {
        case ReactionChange::Add: {
            // The store's flag is ignored, so adding an existing reaction or removing a missing
            // one still succeeds and announces the current state.
            ZELTA_TRY_ASSIGN(
                [[maybe_unused]] const bool added,
                messages.add_reaction(message.id, caller.userId, emoji, ctx.clock.now()));
            break;
        }
        case ReactionChange::Remove: {
            ZELTA_TRY_ASSIGN([[maybe_unused]] const bool removed,
                             messages.remove_reaction(message.id, caller.userId, emoji));
            break;
        }
    }
    // Whether "I" reacted differs from member to member, so each gets their own view.
    Announcements news;
    // Members are listed inside the transaction, so the announcements match the state being
    // committed.
    ZELTA_TRY_ASSIGN(const auto members, ctx.store.chats().member_ids(message.chatId));
    for (const auto& member : members) {
        // The caller is skipped here and handled last, so `message` can be moved into the caller's
        // view after every copy is made.
        if (member == caller.userId) {
            continue;
        }
        ZELTA_TRY_ASSIGN(const auto theirs, message_view(ctx, message, member));
        news.to_user(member, events::kMessageUpdated, message_update_json(theirs));
    }
    ZELTA_TRY_ASSIGN(auto mine, message_view(ctx, std::move(message), caller.userId));
    news.to_user(caller.userId, events::kMessageUpdated, message_update_json(mine));
    ZELTA_TRY(tx->commit());
    news.send(ctx.events);
    return mine;
}

Result<void> translate_message(ChatContext& ctx, const auth::Principal& caller,
                               std::string_view messageId, std::string_view targetLanguage) {
    // Runs without a transaction, because nothing is written.
    ZELTA_TRY_ASSIGN(const auto message, readable_message(ctx, caller, messageId));
    // Only the members' devices can read it; the service has ciphertext.
    if (e2ee::has_envelope(stored_metadata(message))) {
        return refusal(ErrorCode::BadRequest, e2ee::errors::kEncryptedNotTranslatable);
    }
    // Only "ru", "ua", "uk" and "en" pass; "de" is refused as a bad language, while "en" reaches
    // the Unavailable refusal below.
    if (targetLanguage != "ru" && targetLanguage != "ua" && targetLanguage != "uk" &&
        targetLanguage != "en") {
        return refusal(ErrorCode::BadRequest, errors::kBadTargetLanguage);
    }
    // Every request that passes the checks is refused as unavailable.
    return refusal(ErrorCode::Unavailable, errors::kTranslationUnavailable);
}

Result<ShareView> create_share(ChatContext& ctx, const auth::Principal& caller,
                               std::string_view messageId) {
    ZELTA_TRY_ASSIGN(auto message, readable_message(ctx, caller, messageId));
    ZELTA_TRY_ASSIGN(auto view, message_view(ctx, std::move(message), caller.userId));
    // The checks work on the JSON members receive, so the share matches what they see.
    auto messageJson = message_json(view);
    const auto& metadata = messageJson.at(wire::kMetadata).as_object();
    if (metadata.contains(wire::kE2ee)) {
        return refusal(ErrorCode::BadRequest, errors::kEncryptedNotShareable);
    }
    if (!shareable(view.message, metadata)) {
        return refusal(ErrorCode::BadRequest, errors::kNotShareable);
    }
    // Visitors see neither who reacted nor the author's private fields.
    messageJson[wire::kMetadata].as_object().erase(wire::kReactions);
    // The author's user object moves out under its own key, so the message part no longer contains
    // it.
    auto sender = messageJson[wire::kUser];
    messageJson.erase(wire::kUser);
    const json::object snapshot{{wire::kMessage, std::move(messageJson)},
                                {wire::kSender, std::move(sender)}};

    // Only the token's hash is stored; the plain token leaves only in this reply.
    auto token = auth::new_token(ctx.random);
    db::ShareRecord share{.id = auth::new_id(ctx.random),
                          .tokenHash = auth::hash_token(token),
                          .messageId = view.message.id,
                          .creatorId = caller.userId,
                          .snapshot = json::serialize(snapshot),
                          .viewCount = 0,
                          .createdAt = ctx.clock.now()};
    ZELTA_TRY(ctx.store.messages().insert_share(share));
    return ShareView{.share = std::move(share), .token = std::move(token)};
}

Result<void> revoke_share(ChatContext& ctx, const auth::Principal& caller,
                          std::string_view shareId) {
    ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
    // A share that does not exist is reported as not found before the creator check.
    ZELTA_TRY_ASSIGN(const auto share,
                     found(ctx.store.messages().find_share(shareId), errors::kShareNotFound));
    if (share.creatorId != caller.userId) {
        return refusal(ErrorCode::Forbidden, errors::kShareCreatorOnly);
    }
    ZELTA_TRY_ASSIGN([[maybe_unused]] const bool removed,
                     ctx.store.messages().remove_share(share.id));
    return tx->commit();
}

Result<ShareView> view_share(ChatContext& ctx, std::string_view token) {
    // Looked up by the hash of the presented token, and the token is returned exactly as given.
    ZELTA_TRY_ASSIGN(auto share, found(ctx.store.messages().view_share(auth::hash_token(token)),
                                       errors::kShareNotFound));
    return ShareView{.share = std::move(share), .token = std::string(token)};
}

}  // namespace zelta::chats
