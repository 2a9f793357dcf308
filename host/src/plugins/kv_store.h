#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "common/result.h"
#include "platform/data_key_provider.h"

class QTimer;

namespace zelta::plugins {

// Quiet time after the last change before an auto-saving store is written.
inline constexpr std::chrono::milliseconds kAutoSaveDelay{100};

// Outcome of a lookup: `value` is null when the key does not exist.
struct StoreLookup {
    bool exists = false;
    QJsonValue value;
};

// The host's named key-value stores ("zelta-auth.store.json", ...), one JSON
// file each in the application data folder. The process keeps one in-memory
// copy per store, shared by every window that loads it.
//
// On disk each value is sealed with the data key (see kv_store_format.h);
// key names stay readable. A store found with values in the clear is sealed
// as soon as it is loaded. Files are replaced whole: written to a temporary
// file in the same folder (0600 on Unix) and flushed, renamed over the old
// one, then the folder is flushed; a crash leaves the old or the new store,
// never a torn one, and a power cut after a save keeps the new one.
//
// GUI thread only. Every operation but load() needs the store loaded first
// and otherwise fails with "store not loaded: <name>"; a name that is not a
// plain file name fails with "invalid store path: <name>".
class KeyValueStores : public QObject {
    Q_OBJECT

public:
    using LoadDone = std::function<void(Result<void>)>;

    // `dataDir` is the folder that holds the store files (created on first
    // save); `keys` supplies the data key, asked for once on the first load.
    KeyValueStores(QString dataDir, std::unique_ptr<platform::DataKeyProvider> keys,
                   QObject* parent = nullptr);
    // Writes the auto-saving stores with unwritten changes.
    ~KeyValueStores() override;

    // Loads a store from its file (a missing file is an empty store) and
    // answers `done`, before returning or later once the data key is known.
    // Loading a store that is already loaded answers at once and changes
    // nothing. With `autoSave`, every change is written kAutoSaveDelay after
    // the last one.
    void load(const QString& name, bool autoSave, LoadDone done);

    Result<StoreLookup> get(const QString& name, const QString& key) const;
    Result<void> set(const QString& name, const QString& key, const QJsonValue& value);
    // Whether the key existed.
    Result<bool> remove(const QString& name, const QString& key);
    Result<bool> has(const QString& name, const QString& key) const;
    Result<QStringList> keys(const QString& name) const;
    Result<QJsonObject> entries(const QString& name) const;
    Result<qsizetype> length(const QString& name) const;
    Result<void> clear(const QString& name);
    // Back to the default content, which is empty.
    Result<void> reset(const QString& name);
    // Replaces the in-memory copy by the file's content, dropping unsaved
    // changes; on failure the in-memory copy stays as it was.
    Result<void> reload(const QString& name);
    // Writes the store now: "failed to save store: <cause>" on failure.
    Result<void> save(const QString& name);

    // Writes every auto-saving store with unwritten changes now; for
    // shutdown.
    void flush_pending_saves();

Q_SIGNALS:
    // A store file was written.
    void saved(const QString& name);

private:
    struct Store {
        QJsonObject entries;  // values in the clear, only ever in memory
        bool autoSave = true;
        bool dirty = false;           // changed since the file was last written
        QTimer* saveTimer = nullptr;  // child of this object
    };
    enum class KeyState { Absent, Acquiring, Ready };
    using KeyWaiter = std::function<void(Result<QByteArray>)>;

    // The file of a store; `name` must be valid.
    QString store_path(const QString& name) const;
    void with_data_key(KeyWaiter use);
    void on_data_key(Result<QByteArray> key);
    Result<Store*> loaded_store(const QString& name);
    Result<const Store*> loaded_store(const QString& name) const;
    void changed(Store& store);
    Result<void> write_store(const QString& name, Store& store);

    struct FileContent {
        QJsonObject entries;
        // Values found in the clear or sealed with a fallback key: the store
        // is sealed again with the current key right after loading.
        bool needsSealing = false;
    };
    Result<FileContent> read_store_file(const QString& name) const;
    // Deletes the copies of the store that saves cut short by a crash left
    // beside its file. Each holds the store as it was or as it was going to
    // be, or a torn one; kept, they would hold values (tokens among them)
    // on disk long after the store dropped them. Called only once the
    // store's own file has been read, which then is the store.
    void remove_leftover_copies(const QString& name) const;

    const QString dataDir_;
    const std::unique_ptr<platform::DataKeyProvider> keys_;
    KeyState keyState_ = KeyState::Absent;
    QByteArray dataKey_;  // KeyState::Ready only
    std::vector<KeyWaiter> keyWaiters_;
    std::map<QString, Store> stores_;
};

// Whether `name` may name a store: a plain file name, no folders, no
// traversal, nothing a file system would read specially.
bool is_valid_store_name(const QString& name);

}  // namespace zelta::plugins
