#include "plugins/kv_store_folder_sync.h"

namespace zelta::plugins {

// NTFS journals the rename that replaces a store file, and Windows has no
// call that flushes a folder's entries on their own.
Result<void> sync_folder(const QString&) { return {}; }

}  // namespace zelta::plugins
