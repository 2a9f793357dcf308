#pragma once

#include <string_view>
#include <vector>

#include "common/result.h"
#include "db/e2ee_repository.h"
#include "handlers/auth/auth_types.h"
#include "handlers/chats/chat_context.h"
#include "handlers/e2ee/e2ee_types.h"

// End-to-end encryption as the service sees it: devices publish their public keys, senders fetch
// them, and direct chats are switched on. The service never holds a private key and never reads
// an encrypted message; it stores and relays ciphertext with its envelope (see envelope.h).
namespace zelta::e2ee {

// POST /e2ee/devices/register: the caller's own device, added or registered again (it becomes
// their newest).
[[nodiscard]] Result<void> register_device(chats::ChatContext& ctx, const auth::Principal& caller,
                                           RegisterDeviceRequest request);

// GET /e2ee/prekeys/{userId}: any signed-in user may fetch anyone's public keys. The user's
// devices, newest registration first, each with one unconsumed one-time prekey when it has any.
// 404 for an unknown user; a user without devices has none.
[[nodiscard]] Result<std::vector<db::KeyBundle>> key_bundles(chats::ChatContext& ctx,
                                                             const auth::Principal& caller,
                                                             std::string_view userId);

// POST /e2ee/prekeys/consume: the one-time prekey will not be handed out again. 404 when there is
// no such key or it was consumed already.
[[nodiscard]] Result<void> consume_prekey(chats::ChatContext& ctx, const auth::Principal& caller,
                                          const ConsumePreKeyRequest& request);

// POST /e2ee/chats/{chatId}/enable: a member switches a direct chat to end-to-end encryption,
// for good. The first switch tells both members with "chat:e2ee-enabled"; a repeat succeeds
// quietly.
[[nodiscard]] Result<void> enable_chat_encryption(chats::ChatContext& ctx,
                                                  const auth::Principal& caller,
                                                  std::string_view chatId);

}  // namespace zelta::e2ee
