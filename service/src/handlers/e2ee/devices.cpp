/*
 * Handlers for the device-key and chat-encryption routes, working through ctx.store and ctx.clock.
 * Registering a device and switching a chat on run inside an immediate transaction that is
 * committed before returning. Fetching bundles and consuming a prekey call the store directly.
 * Switching a chat on queues its announcement in an Announcements list and sends it only after the
 * commit, so members never hear of a change that was not committed.
 */
#include "handlers/e2ee/devices.h"

#include <boost/json/object.hpp>
#include <utility>

#include "common/realtime_events.h"
#include "db/chat_repository.h"
#include "db/store.h"
#include "handlers/chats/announcements.h"
#include "handlers/chats/chat_errors.h"
#include "handlers/chats/chats.h"
#include "handlers/e2ee/e2ee_errors.h"
#include "handlers/e2ee/e2ee_wire.h"

namespace zelta::e2ee {

Result<void> register_device(chats::ChatContext& ctx, const auth::Principal& caller,
                             RegisterDeviceRequest request) {
    // Only the named members of request are moved out, so request.oneTimePreKeys is still whole
    // when it is passed to the store below. The registration time is taken from ctx.clock, not
    // from the client.
    const db::DeviceRecord device{.userId = caller.userId,
                                  .deviceId = std::move(request.deviceId),
                                  .platform = std::move(request.platform),
                                  .identityKey = std::move(request.identityKey),
                                  .signedPreKey = std::move(request.signedPreKey),
                                  .registeredAt = ctx.clock.now()};
    ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
    ZELTA_TRY(ctx.store.e2ee().register_device(device, request.oneTimePreKeys));
    return tx->commit();
}

Result<std::vector<db::KeyBundle>> key_bundles(chats::ChatContext& ctx, const auth::Principal&,
                                               std::string_view userId) {
    // The user row is fetched only so that an unknown id becomes a 404 with kUserNotFound. A known
    // user with no devices gets whatever bundles returns for them, an empty list.
    ZELTA_TRY_ASSIGN([[maybe_unused]] const auto user,
                     chats::found(ctx.store.users().find_by_id(userId), errors::kUserNotFound));
    return ctx.store.e2ee().bundles(userId);
}

Result<void> consume_prekey(chats::ChatContext& ctx, const auth::Principal&,
                            const ConsumePreKeyRequest& request) {
    ZELTA_TRY_ASSIGN(const bool consumed,
                     ctx.store.e2ee().consume_prekey(request.ownerUserId, request.deviceId,
                                                     request.keyId, ctx.clock.now()));
    // The store answers false both for a key that never existed and for one already consumed, so
    // both become the same 404.
    if (!consumed) {
        return chats::refusal(ErrorCode::NotFound, errors::kPreKeyNotFound);
    }
    return {};
}

Result<void> enable_chat_encryption(chats::ChatContext& ctx, const auth::Principal& caller,
                                    std::string_view chatId) {
    // The transaction is opened before chat_for, so reading the chat and switching it on happen in
    // the same transaction.
    ZELTA_TRY_ASSIGN(auto tx, ctx.store.begin(db::TxMode::Immediate));
    ZELTA_TRY_ASSIGN(const auto chat,
                     chats::chat_for(ctx, caller, chatId, chats::ChatAction::Read));
    if (chat.type != db::ChatType::Direct) {
        return chats::refusal(ErrorCode::BadRequest, errors::kDirectChatsOnly);
    }
    // Only the call that switched it announces it, so that two members switching at once tell
    // each device once.
    ZELTA_TRY_ASSIGN(const bool switched, ctx.store.chats().enable_e2ee(chat.id));
    chats::Announcements news;
    if (switched) {
        ZELTA_TRY(news.to_members(
            ctx, chat.id, events::kChatE2eeEnabled,
            boost::json::object{{wire::kChatId, chat.id}, {wire::kE2eeEnabled, true}}));
    }
    // The commit comes before news.send. If the commit fails, the early return drops the queued
    // announcement unsent.
    ZELTA_TRY(tx->commit());
    news.send(ctx.events);
    return {};
}

}  // namespace zelta::e2ee
