/*
 * Draws a new data key from OpenSSL's random generator, failing rather than returning an unfilled
 * buffer.
 */
#include "platform/data_key_provider.h"

#include <openssl/rand.h>

namespace zelta::platform {

Result<QByteArray> generate_data_key() {
    QByteArray key(kDataKeySize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kDataKeySize) != 1) {
        return Error{"the random generator failed to make a data key"};
    }
    return key;
}

}  // namespace zelta::platform
