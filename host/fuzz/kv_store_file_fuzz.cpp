// A key-value store file as the host finds it on disk, whatever left it there: a torn
// write of another program, a hand edit, a file from an older version. Loading either
// fails with a message or gives a store that, once saved, holds no value in the clear
// and loads back to the same entries.
//
// Values may be sealed with the current data key or with an older one, which the
// host opens and seals again with the current key.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "plugins/kv_store.h"
#include "plugins/kv_store_format.h"

namespace {

using namespace zelta::plugins;
using zelta::fuzz::require;

const QString kStoreName = QStringLiteral("fuzz.store.json");

// Fixed keys, so that the seed files can carry values sealed with them.
class FixedKeys final : public zelta::platform::DataKeyProvider {
public:
    void acquire(zelta::platform::DataKeyCallback done) override {
        done(QByteArray(zelta::platform::kDataKeySize, '\x11'));
    }
    std::vector<QByteArray> fallback_keys() const override {
        return {QByteArray(zelta::platform::kDataKeySize, '\x22')};
    }
};

const QString& store_folder() {
    static int argc = 1;
    static char name[] = "kv_store_file_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // In memory where the system has it: every save syncs the file and its folder.
    static QTemporaryDir folder(QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/zelta-fuzz-kv-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/zelta-fuzz-kv-XXXXXX"));
    require(folder.isValid(), "a temporary folder can be made");
    static const QString path = folder.path();
    return path;
}

struct Loaded {
    std::unique_ptr<KeyValueStores> stores;
    zelta::Result<void> outcome;
};

Loaded load_store() {
    Loaded loaded{std::make_unique<KeyValueStores>(store_folder(), std::make_unique<FixedKeys>()),
                  zelta::Error{"load did not answer"}};
    loaded.stores->load(kStoreName, false, [&loaded](zelta::Result<void> result) {
        loaded.outcome = std::move(result);
    });
    return loaded;
}

QByteArray file_on_disk() {
    QFile file(QDir(store_folder()).filePath(kStoreName));
    require(file.open(QIODevice::ReadOnly), "a saved store can be read");
    return file.readAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        QFile file(QDir(store_folder()).filePath(kStoreName));
        require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the store file is written");
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }

    auto first = load_store();
    if (!first.outcome) {
        require(!first.outcome.error().message.empty(), "a failed load says why");
        return 0;
    }
    const auto entries = first.stores->entries(kStoreName);
    require(entries.ok(), "a loaded store lists its entries");
    require(first.stores->save(kStoreName).ok(), "a loaded store saves");

    const QJsonDocument saved = QJsonDocument::fromJson(file_on_disk());
    require(saved.isObject(), "a saved store is a JSON object");
    const QJsonObject onDisk = saved.object();
    for (auto it = onDisk.constBegin(); it != onDisk.constEnd(); ++it) {
        require(is_protected_value(it.value()), "no value is saved in the clear");
    }

    auto second = load_store();
    require(second.outcome.ok(), "a saved store loads again");
    const auto again = second.stores->entries(kStoreName);
    require(again.ok() && again.value() == entries.value(),
            "a saved store loads back to the same entries");
    return 0;
}
