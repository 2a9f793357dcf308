#pragma once

namespace zelta::bridge {
class CommandRegistry;
}

namespace zelta::plugins {

class KeyValueStores;

// Registers the "plugin:store|…" commands (load, get, set, delete, has, keys,
// entries, length, clear, reset, reload, save) on `stores`, which must
// outlive the registry's use.
void register_kv_store_commands(bridge::CommandRegistry& registry, KeyValueStores& stores);

}  // namespace zelta::plugins
