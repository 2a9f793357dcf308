#pragma once

#include "handlers/chats/chat_context.h"
#include "net/router.h"

namespace zelta::chats {

// Registers the chat, member, message, directory and share-link routes under "/api/".
// `services` must outlive the router.
void add_chat_routes(net::Router& router, ChatServices& services);

}  // namespace zelta::chats
