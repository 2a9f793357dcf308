#include <memory>

#include "platform/data_key_file.h"
#include "platform/data_key_provider.h"

namespace zelta::platform {

// DPAPI seals the key file for the current user, so no keychain is needed.
std::unique_ptr<DataKeyProvider> make_platform_data_key_provider(const QString& appDataDir) {
    return std::make_unique<KeyFileDataKeyProvider>(appDataDir);
}

}  // namespace zelta::platform
