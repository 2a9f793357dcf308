/*
 * Parses chat and message request bodies, query parameters, a header and realtime event payloads
 * into the request structs, and renders chat, member, message, directory, pagination and share
 * views as JSON for the client. Parsing goes through `Fields`, a borrowed view of a JSON object
 * whose readers treat absent and null alike and refuse a field of the wrong type with a 400 that
 * names it. The public parse_* functions then apply each route's defaults and checks and return
 * the first refusal they meet. Rendering builds nested objects from the inside out: chat_json
 * embeds members_json and message_json, and message_json merges the stored metadata with the
 * viewer's reactions.
 */
#include "handlers/chats/chat_json.h"

#include <algorithm>
#include <boost/json.hpp>
#include <charconv>
#include <limits>

#include "common/json_parse.h"
#include "handlers/auth/auth_json.h"
#include "handlers/calls/call_errors.h"
#include "handlers/calls/call_wire.h"
#include "handlers/chats/chat_errors.h"
#include "handlers/chats/chat_wire.h"

namespace zelta::chats {

namespace json = boost::json;

namespace {

// Upper bound of the history `limit` query parameter. The lower bound 1 and the default 50 are
// passed beside it in parse_history_query.
constexpr int kMaxHistoryLimit = 200;
// Longest idempotency key accepted, in bytes. Each accepted byte is one printable ASCII character,
// so bytes and characters coincide.
constexpr std::size_t kMaxIdempotencyKey = 128;

// Every parse failure in this file is a BadRequest, which the tests show reaching the client as
// 400.
Error bad_request(std::string_view text) { return refusal(ErrorCode::BadRequest, text); }

// Typed reads of a request body's fields; a field of the wrong type is a 400 naming it.
class Fields {
public:
    // A JSON null body is read as an object with no fields, so a request without a body gets every
    // default. Any other non-object, such as an array, string or number, is refused.
    static Result<Fields> of(const json::value& body) {
        if (const auto* object = body.if_object()) {
            return Fields(*object);
        }
        if (body.is_null()) {
            // The function-local static gives the borrowed reference a target that lives for the
            // rest of the program.
            return Fields(empty());
        }
        return bad_request(errors::kBodyNotObject);
    }

    // A realtime event's payload, which has no "no body" case: anything but an object is refused.
    static Result<Fields> of_payload(const json::value& payload) {
        if (const auto* object = payload.if_object()) {
            return Fields(*object);
        }
        return bad_request(errors::kPayloadNotObject);
    }

    // Absent or null gives nothing.
    Result<std::optional<std::string>> text(std::string_view field) const {
        const auto* value = present(field);
        if (value == nullptr) {
            return std::optional<std::string>();
        }
        // A present value of any other type is refused, for example "chatId must be a string";
        // numbers are not converted to text.
        if (const auto* string = value->if_string()) {
            return std::optional<std::string>(std::string(*string));
        }
        return bad_request(std::string(field) + " must be a string");
    }

    // Absent or null reads as false. Only a JSON boolean is accepted, so 0, 1 and "true" are
    // refused.
    Result<bool> flag(std::string_view field) const {
        const auto* value = present(field);
        if (value == nullptr) {
            return false;
        }
        if (!value->is_bool()) {
            return bad_request(std::string(field) + " must be true or false");
        }
        return value->get_bool();
    }

    // Absent or null gives an empty list. A single non-string item refuses the whole list, with
    // the same text as a value that is not an array.
    Result<std::vector<std::string>> texts(std::string_view field) const {
        std::vector<std::string> out;
        const auto* value = present(field);
        if (value == nullptr) {
            return out;
        }
        const auto* array = value->if_array();
        if (array == nullptr) {
            return bad_request(std::string(field) + " must be a list of strings");
        }
        for (const auto& item : *array) {
            if (!item.is_string()) {
                return bad_request(std::string(field) + " must be a list of strings");
            }
            out.emplace_back(item.get_string());
        }
        return out;
    }

    // The lookup shared by the typed readers, also used directly where a field must be an object.
    // Because null counts as absent, `"metadata": null` behaves as if metadata had not been sent.
    const json::value* present(std::string_view field) const {
        const auto* value = object_.if_contains(field);
        return value == nullptr || value->is_null() ? nullptr : value;
    }

private:
    explicit Fields(const json::object& object) : object_(object) {}
    static const json::object& empty() {
        static const json::object none;
        return none;
    }

    // Borrowed, not copied: the json::value a Fields was made from must outlive it. In this file
    // each Fields lives only inside the parse call that received the body.
    const json::object& object_;
};

// A record's id the request cannot do without; absent, null or empty is refused with `missing`.
Result<std::string> required_id(const Fields& fields, std::string_view field,
                                std::string_view missing) {
    // A wrongly typed id fails inside text() with its type message before the emptiness check
    // runs, so {"chatId":7} gives "chatId must be a string", not `missing`.
    ZELTA_TRY_ASSIGN(auto id, fields.text(field));
    if (!id || id->empty()) {
        return bad_request(missing);
    }
    return std::move(*id);
}

// The fields every way of sending a text message shares: `content` (checked later, by the
// message's type) and `replyToId`, where empty means none.
Result<SendMessageRequest> text_message(const Fields& fields) {
    SendMessageRequest request;
    ZELTA_TRY_ASSIGN(auto content, fields.text(wire::kContent));
    // Absent content becomes the empty string rather than a refusal.
    request.content = content.value_or("");
    ZELTA_TRY_ASSIGN(request.replyToId, fields.text(wire::kReplyToId));
    // An empty replyToId is dropped, so `"replyToId": ""` means the same as no reply, as the
    // socket tests check.
    if (request.replyToId && request.replyToId->empty()) {
        request.replyToId.reset();
    }
    return request;
}

// Reads an optional query parameter as an int in [minimum, maximum]; absent or empty gives
// `fallback`. from_chars accepts no leading '+' or whitespace, and a value too large for int sets
// `ec`. For limit: "0" is below 1, so 400. "50" gives 50. "20x" parses 20, but `end` stops before
// "x", so 400. "-3" parses but is below the minimum, so 400.
Result<int> query_number(std::optional<std::string_view> text, int fallback, int minimum,
                         int maximum, std::string_view error) {
    if (!text || text->empty()) {
        return fallback;
    }
    int value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size() || value < minimum ||
        value > maximum) {
        return bad_request(std::string(error));
    }
    return value;
}

// Writing null rather than leaving the key out keeps every key present in the output when its
// value is absent.
json::value optional_text(const std::optional<std::string>& text) {
    return text ? json::value(*text) : json::value(nullptr);
}

json::value optional_time(const std::optional<TimePoint>& time) {
    return time ? json::value(format_iso8601_utc(*time)) : json::value(nullptr);
}

// The stored metadata with the reactions as this viewer sees them.
json::object metadata_json(const MessageView& view) {
    json::object metadata;
    boost::system::error_code ec;
    // Stored metadata that fails to parse, or is not an object, is replaced by an empty object
    // instead of failing the whole render.
    auto parsed = parse_json(view.message.metadata, ec);
    if (!ec && parsed.is_object()) {
        metadata = std::move(parsed.get_object());
    }
    // The viewer's reactions overwrite any stored `reactions` entry only when there is at least
    // one. With none, whatever the stored metadata holds under that key goes out as it is.
    if (!view.reactions.empty()) {
        json::array reactions;
        for (const auto& reaction : view.reactions) {
            reactions.emplace_back(json::object{{wire::kEmoji, reaction.emoji},
                                                {wire::kCount, reaction.count},
                                                {wire::kReactedByMe, reaction.reactedByMe}});
        }
        metadata[wire::kReactions] = std::move(reactions);
    }
    return metadata;
}

std::string_view mode_name(db::HistoryMode mode) {
    switch (mode) {
        case db::HistoryMode::Offset:
            return wire::kModeOffset;
        case db::HistoryMode::Delta:
            return wire::kModeDelta;
    }
    // Reached only by a mode value outside both enumerators, which the switch has no case for.
    return wire::kModeOffset;
}

}  // namespace

// Every field is optional here: missing text fields stay empty, isPrivate defaults to false and
// memberIds to an empty list. No length or member-count checks are made here.
Result<CreateChatRequest> parse_create_directory_chat(const json::value& body, db::ChatType type) {
    ZELTA_TRY_ASSIGN(const auto fields, Fields::of(body));
    CreateChatRequest request;
    request.type = type;
    ZELTA_TRY_ASSIGN(request.name, fields.text(wire::kName));
    ZELTA_TRY_ASSIGN(request.description, fields.text(wire::kDescription));
    ZELTA_TRY_ASSIGN(request.avatar, fields.text(wire::kAvatar));
    ZELTA_TRY_ASSIGN(request.isPrivate, fields.flag(wire::kIsPrivate));
    ZELTA_TRY_ASSIGN(request.memberIds, fields.texts(wire::kMemberIds));
    return request;
}

Result<CreateChatRequest> parse_create_chat(const json::value& body) {
    ZELTA_TRY_ASSIGN(const auto fields, Fields::of(body));
    ZELTA_TRY_ASSIGN(const auto typeName, fields.text(wire::kType));
    // A non-string type has already failed in text(). An absent or null type becomes "group", so
    // only a string that parse_chat_type rejects gets kBadChatType.
    const auto type = db::parse_chat_type(typeName.value_or("group"));
    if (!type) {
        return bad_request(errors::kBadChatType);
    }
    // The body is read a second time by parse_create_directory_chat with the resolved type, so
    // both routes share one list of fields.
    return parse_create_directory_chat(body, *type);
}

Result<std::string> parse_member_user_id(const json::value& body) {
    ZELTA_TRY_ASSIGN(const auto fields, Fields::of(body));
    return required_id(fields, wire::kUserId, errors::kUserIdRequired);
}

// Absent, empty and "all" all mean no filter. Matching is exact and case-sensitive, so "Public" is
// refused.
Result<db::PrivacyFilter> parse_privacy(std::optional<std::string_view> privacy) {
    if (!privacy || privacy->empty() || *privacy == "all") {
        return db::PrivacyFilter::All;
    }
    if (*privacy == "public") {
        return db::PrivacyFilter::Public;
    }
    if (*privacy == "private") {
        return db::PrivacyFilter::Private;
    }
    return bad_request(errors::kBadPrivacy);
}

Result<HistoryRequest> parse_history_query(std::optional<std::string_view> limit,
                                           std::optional<std::string_view> offset,
                                           std::optional<std::string_view> afterMessageId) {
    HistoryRequest request;
    // Limit defaults to 50 and must be 1 to kMaxHistoryLimit. Offset defaults to 0 and has no
    // upper bound beyond the range of int. Limit is checked first, so when both are bad the
    // limit's text is returned.
    ZELTA_TRY_ASSIGN(request.limit,
                     query_number(limit, 50, 1, kMaxHistoryLimit, errors::kBadLimit));
    ZELTA_TRY_ASSIGN(request.offset, query_number(offset, 0, 0, std::numeric_limits<int>::max(),
                                                  errors::kBadOffset));
    // An empty afterMessageId counts as not given.
    if (afterMessageId && !afterMessageId->empty()) {
        request.afterMessageId = std::string(*afterMessageId);
    }
    return request;
}

Result<SendMessageRequest> parse_send_message(const json::value& body) {
    ZELTA_TRY_ASSIGN(const auto fields, Fields::of(body));
    ZELTA_TRY_ASSIGN(auto request, text_message(fields));
    ZELTA_TRY_ASSIGN(auto type, fields.text(wire::kType));
    // An empty type, like an absent one, keeps the struct's default.
    if (type && !type->empty()) {
        request.type = std::move(*type);
    }
    if (const auto* metadata = fields.present(wire::kMetadata)) {
        // Unlike the socket path, metadata that is present but not an object is refused here, and
        // the whole object is taken, not only the envelope.
        if (!metadata->is_object()) {
            return bad_request(errors::kMetadataNotObject);
        }
        request.metadata = metadata->get_object();
    }
    return request;
}

Result<std::optional<std::string>> parse_idempotency_key(std::optional<std::string_view> key) {
    // No header gives no key. A header that is present with an empty value is refused, not read as
    // absent.
    if (!key) {
        return std::optional<std::string>();
    }
    // The range 0x20..0x7e is printable ASCII, space included. The bytes of non-ASCII UTF-8 text
    // fall outside it whether char is signed (negative) or unsigned (above 0x7e), so "ключ" is
    // refused, as are tab, newline, NUL and 0x7f.
    const bool printable =
        std::all_of(key->begin(), key->end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
    if (key->empty() || key->size() > kMaxIdempotencyKey || !printable) {
        return bad_request(errors::kBadIdempotencyKey);
    }
    return std::optional<std::string>(std::string(*key));
}

Result<SocketSendRequest> parse_socket_send_message(const json::value& payload) {
    ZELTA_TRY_ASSIGN(const auto fields, Fields::of_payload(payload));
    // chatId is checked before any other field, so a payload without it reports that even when
    // other fields are also wrong.
    ZELTA_TRY_ASSIGN(auto chatId, required_id(fields, wire::kChatId, errors::kChatIdRequired));
    // A socket sends text only; asking for a missed-call notice, which only the call sessions
    // write, is refused rather than quietly sent as text.
    ZELTA_TRY_ASSIGN(const auto type, fields.text(wire::kType));
    // Comparing the optional with the reserved name is false when type is absent. Any other type
    // is read only for this check and then ignored, so the message keeps its default type.
    if (type == calls::wire::kCallMissedType) {
        return bad_request(std::string(calls::errors::kCallMissedReserved));
    }
    ZELTA_TRY_ASSIGN(auto message, text_message(fields));
    ZELTA_TRY_ASSIGN(const auto key, fields.text(wire::kIdempotencyKey));
    // A JSON null key reads as absent in text() and so means no key, while an empty string reaches
    // parse_idempotency_key and is refused.
    ZELTA_TRY_ASSIGN(message.idempotencyKey, parse_idempotency_key(key));
    if (const auto* metadata = fields.present(wire::kMetadata)) {
        if (const auto* object = metadata->if_object()) {
            // Only the e2ee entry is copied, whatever its value, null included; checking it is
            // left to the handler. Metadata that is not an object is ignored rather than refused.
            if (const auto* envelope = object->if_contains(wire::kE2ee)) {
                message.metadata[wire::kE2ee] = *envelope;
            }
        }
    }
    return SocketSendRequest{.chatId = std::move(chatId), .message = std::move(message)};
}

Result<std::string> parse_socket_delete_message(const json::value& payload) {
    ZELTA_TRY_ASSIGN(const auto fields, Fields::of_payload(payload));
    return required_id(fields, wire::kMessageId, errors::kMessageIdRequired);
}

Result<EditMessageRequest> parse_edit_message(const json::value& body) {
    ZELTA_TRY_ASSIGN(const auto fields, Fields::of(body));
    ZELTA_TRY_ASSIGN(auto content, fields.text(wire::kContent));
    // Absent content becomes empty. Metadata starts empty and is replaced only by an object.
    EditMessageRequest request{.content = content.value_or(""), .metadata = {}};
    if (const auto* metadata = fields.present(wire::kMetadata)) {
        if (!metadata->is_object()) {
            return bad_request(errors::kMetadataNotObject);
        }
        request.metadata = metadata->get_object();
    }
    return request;
}

Result<std::string> parse_reaction(const json::value& body) {
    ZELTA_TRY_ASSIGN(const auto fields, Fields::of(body));
    ZELTA_TRY_ASSIGN(auto emoji, fields.text(wire::kEmoji));
    // A missing or null emoji gives an empty string rather than a refusal; no length check is made
    // here.
    return emoji.value_or("");
}

Result<std::string> parse_translation_request(const json::value& body) {
    ZELTA_TRY_ASSIGN(const auto fields, Fields::of(body));
    ZELTA_TRY_ASSIGN(auto language, fields.text(wire::kTargetLanguage));
    // As with the emoji, an absent language gives an empty string, and the language itself is not
    // checked here.
    return language.value_or("");
}

json::value author_json(const db::MessageRecord& message,
                        const std::optional<db::UserRecord>& author) {
    // A stored author record comes first. Otherwise the assistant's id gets a built-in record with
    // a null avatar, and any other message without an author gets null.
    if (author) {
        return auth::user_json(*author, auth::Audience::Public);
    }
    if (message.userId == wire::kAssistantUserId) {
        return json::object{{wire::kId, wire::kAssistantUserId},
                            {"username", wire::kAssistantUsername},
                            {"displayName", wire::kAssistantDisplayName},
                            {wire::kAvatar, nullptr}};
    }
    return nullptr;
}

json::object message_json(const MessageView& view) {
    const auto& message = view.message;
    return json::object{
        {wire::kId, message.id},
        {wire::kChatId, message.chatId},
        {wire::kUserId, message.userId},
        {wire::kContent, message.content},
        {wire::kType, message.type},
        {wire::kMetadata, metadata_json(view)},
        {wire::kReplyToId, optional_text(message.replyToId)},
        {wire::kCreatedAt, format_iso8601_utc(message.createdAt)},
        {wire::kUpdatedAt, format_iso8601_utc(message.updatedAt)},
        {wire::kEditedAt, optional_time(message.editedAt)},
        {wire::kUser, author_json(message, view.author)},
    };
}

// A slimmer record than message_json: it repeats the id under both id and messageId and leaves out
// userId, replyToId, createdAt and the author.
json::object message_update_json(const MessageView& view) {
    const auto& message = view.message;
    return json::object{
        {wire::kId, message.id},
        {wire::kMessageId, message.id},
        {wire::kChatId, message.chatId},
        {wire::kContent, message.content},
        {wire::kType, message.type},
        {wire::kMetadata, metadata_json(view)},
        {wire::kEditedAt, optional_time(message.editedAt)},
        {wire::kUpdatedAt, format_iso8601_utc(message.updatedAt)},
    };
}

json::object member_json(const MemberView& view) {
    const auto& member = view.member;
    return json::object{
        {wire::kId, member.id},
        {wire::kChatId, member.chatId},
        {wire::kUserId, member.userId},
        {wire::kRole, db::member_role_name(member.role)},
        {wire::kJoinedAt, format_iso8601_utc(member.joinedAt)},
        {wire::kUser, view.user ? json::value(auth::user_json(*view.user, auth::Audience::Public))
                                : json::value(nullptr)},
    };
}

json::value members_json(const std::vector<MemberView>& members) {
    json::array out;
    out.reserve(members.size());
    for (const auto& member : members) {
        out.emplace_back(member_json(member));
    }
    return out;
}

// Here `members` is the full member list, while directory_json sends only a count under the same
// key.
json::object chat_json(const ChatView& view) {
    const auto& chat = view.chat;
    return json::object{
        {wire::kId, chat.id},
        {wire::kType, db::chat_type_name(chat.type)},
        {wire::kName, optional_text(chat.name)},
        {wire::kDescription, optional_text(chat.description)},
        {wire::kAvatar, optional_text(chat.avatar)},
        {wire::kIsPrivate, chat.isPrivate},
        {wire::kCreatorId, chat.creatorId},
        {wire::kCreatedAt, format_iso8601_utc(chat.createdAt)},
        {wire::kUpdatedAt, format_iso8601_utc(chat.updatedAt)},
        {wire::kMembers, members_json(view.members)},
        {wire::kLastMessage,
         view.lastMessage ? json::value(message_json(*view.lastMessage)) : json::value(nullptr)},
        {wire::kUnreadCount, view.unreadCount},
        {wire::kE2eeEnabled, chat.e2eeEnabled},
    };
}

json::object directory_json(const DirectoryView& view) {
    const auto& chat = view.entry.chat;
    json::object out{
        {wire::kId, chat.id},
        {wire::kType, db::chat_type_name(chat.type)},
        {wire::kName, optional_text(chat.name)},
        {wire::kDescription, optional_text(chat.description)},
        {wire::kAvatar, optional_text(chat.avatar)},
        {wire::kMembers, view.entry.memberCount},
        {wire::kIsMember, view.entry.isMember},
        {wire::kRoles,
         json::object{{wire::kOwner, json::array(view.ownerIds.begin(), view.ownerIds.end())},
                      {wire::kAdmin, json::array(view.adminIds.begin(), view.adminIds.end())}}},
        {wire::kCreatorId, chat.creatorId},
        {wire::kCreatedAt, format_iso8601_utc(chat.createdAt)},
    };
    // isPrivate is added only for groups, so other entries, channels among them, carry no
    // isPrivate key.
    if (chat.type == db::ChatType::Group) {
        out[wire::kIsPrivate] = chat.isPrivate;
    }
    return out;
}

json::value messages_json(const std::vector<MessageView>& messages) {
    json::array out;
    out.reserve(messages.size());
    for (const auto& message : messages) {
        out.emplace_back(message_json(message));
    }
    return out;
}

json::object pagination_json(const HistoryReply& reply) {
    // afterMessageId is echoed only in Delta mode. In Offset mode it is null even if the request
    // gave one.
    const bool delta = reply.mode == db::HistoryMode::Delta;
    return json::object{
        {wire::kLimit, reply.request.limit},
        {wire::kOffset, reply.request.offset},
        {wire::kAfterMessageId,
         delta ? optional_text(reply.request.afterMessageId) : json::value(nullptr)},
        {wire::kMode, mode_name(reply.mode)},
    };
}

json::object share_json(const ShareView& view) {
    boost::system::error_code ec;
    // A snapshot that fails to parse goes out as null, and delivery.cloudFile stays null.
    auto snapshot = parse_json(view.share.snapshot, ec);
    json::object out{
        {wire::kId, view.share.id},
        {wire::kMessageId, view.share.messageId},
        {wire::kCreatedAt, format_iso8601_utc(view.share.createdAt)},
        {wire::kViewCount, view.share.viewCount},
    };
    if (view.token) {
        out[wire::kToken] = *view.token;
    }
    // cloudFile is filled only through snapshot.message.metadata.cloudFile with every level an
    // object. Any other shape leaves it null.
    json::object delivery{{wire::kCloudFile, nullptr}};
    if (!ec && snapshot.is_object()) {
        // A cloud file is fetched from the devices that seed it, which a visitor has none of.
        if (const auto* message = snapshot.get_object().if_contains(wire::kMessage)) {
            if (const auto* metadata = message->is_object()
                                           ? message->get_object().if_contains(wire::kMetadata)
                                           : nullptr) {
                if (const auto* cloud = metadata->is_object()
                                            ? metadata->get_object().if_contains(wire::kCloudFile)
                                            : nullptr) {
                    if (cloud->is_object()) {
                        // `auto` deduces json::object, so this is a copy. Setting mode changes
                        // only the delivery entry, and the snapshot sent beside it keeps its own
                        // cloudFile unchanged.
                        auto file = cloud->get_object();
                        file[wire::kMode] = "peer_only";
                        delivery[wire::kCloudFile] = std::move(file);
                    }
                }
            }
        }
        out[wire::kSnapshot] = std::move(snapshot);
    } else {
        out[wire::kSnapshot] = nullptr;
    }
    out[wire::kDelivery] = std::move(delivery);
    return out;
}

}  // namespace zelta::chats
