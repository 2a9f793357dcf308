/*
 * Builds this platform's provider by handing a keychain backend and a key file in `appDataDir` to
 * KeychainDataKeyProvider.
 */
#include <memory>

#include "platform/data_key_file.h"
#include "platform/data_key_keychain.h"
#include "platform/data_key_provider.h"

namespace zelta::platform {

std::unique_ptr<DataKeyProvider> make_platform_data_key_provider(const QString& appDataDir) {
    return std::make_unique<KeychainDataKeyProvider>(std::make_unique<QtKeychainBackend>(),
                                                     DataKeyFile(appDataDir));
}

}  // namespace zelta::platform
