/*
 * Keeps named JSON key-value stores in memory and in one file each, with every value sealed by a
 * data key before it reaches disk. A load checks the name and waits for the key through
 * with_data_key, whose queued waiters on_data_key answers all at once. It then reads and opens the
 * file, trying fallback keys, and registers a Store with its own single-shot save timer. Mutators
 * edit the in-memory entries and call changed(), which marks the store dirty and restarts the
 * timer when auto-saving. write_store seals every value, replaces the file through QSaveFile and
 * flushes the folder.
 */
#include "plugins/kv_store.h"

#include <openssl/crypto.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTimer>
#include <utility>

#include "plugins/kv_store_folder_sync.h"
#include "plugins/kv_store_format.h"

namespace zelta::plugins {
namespace {

Q_LOGGING_CATEGORY(lcStore, "zelta.plugins.store")

// Longest file name most file systems take, in bytes.
constexpr qsizetype kMaxStoreNameBytes = 255;

Error invalid_name(const QString& name) {
    return Error{"invalid store path: " + name.toStdString()};
}

Error not_loaded(const QString& name) { return Error{"store not loaded: " + name.toStdString()}; }

// Compares only the text before the first dot, upper-cased, so "com1.tar.gz" and "Aux" match while
// "COM10" does not.
bool is_windows_device_name(const QString& name) {
    // "NUL", "con.json", "COM1.txt": Windows opens a device for these.
    const QString stem = name.section(QLatin1Char('.'), 0, 0).toUpper();
    static const QStringList kDevices = {
        QStringLiteral("CON"),  QStringLiteral("PRN"),  QStringLiteral("AUX"),
        QStringLiteral("NUL"),  QStringLiteral("COM1"), QStringLiteral("COM2"),
        QStringLiteral("COM3"), QStringLiteral("COM4"), QStringLiteral("COM5"),
        QStringLiteral("COM6"), QStringLiteral("COM7"), QStringLiteral("COM8"),
        QStringLiteral("COM9"), QStringLiteral("LPT1"), QStringLiteral("LPT2"),
        QStringLiteral("LPT3"), QStringLiteral("LPT4"), QStringLiteral("LPT5"),
        QStringLiteral("LPT6"), QStringLiteral("LPT7"), QStringLiteral("LPT8"),
        QStringLiteral("LPT9"),
    };
    return kDevices.contains(stem);
}

// Whether `file` is a copy a save left beside store `name` when the host
// died between writing the copy and renaming it into place: QSaveFile names
// it after the store, a dot and six letters or digits.
bool is_leftover_copy(const QString& name, const QString& file) {
    constexpr qsizetype kSuffixLength = 6;
    // For store "a.json" (6 characters) only a 13-character name "a.json." plus six characters can
    // pass; "a.json.old" fails on length alone.
    if (file.size() != name.size() + 1 + kSuffixLength || !file.startsWith(name) ||
        file.at(name.size()) != QLatin1Char('.')) {
        return false;
    }
    // isLetterOrNumber alone would accept non-ASCII letters; the 0x80 bound limits the suffix to
    // ASCII letters and digits.
    for (const QChar c : QStringView(file).last(kSuffixLength)) {
        if (c.unicode() >= 0x80 || !c.isLetterOrNumber()) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool is_valid_store_name(const QString& name) {
    // Length is counted in UTF-8 bytes, so 128 two-byte characters (256 bytes) are refused. Any
    // "..", not only a whole component, is refused, so "a..b" fails too.
    if (name.isEmpty() || name.toUtf8().size() > kMaxStoreNameBytes || name.contains(u"..") ||
        QDir::isAbsolutePath(name)) {
        return false;
    }
    for (const QChar c : name) {
        // Separators of either platform, drive and stream colons, the rest
        // of the characters Windows refuses, and control characters.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"/\\:*?\"<>|").contains(c)) {
            return false;
        }
    }
    // Names Windows would silently alter ("name.", " name") or not accept.
    if (name.front().isSpace() || name.back().isSpace() || name.back() == QLatin1Char('.') ||
        is_windows_device_name(name)) {
        return false;
    }
    return true;
}

// `keys` must not be null: with_data_key calls acquire() on it without a check.
KeyValueStores::KeyValueStores(QString dataDir, std::unique_ptr<platform::DataKeyProvider> keys,
                               QObject* parent)
    : QObject(parent), dataDir_(std::move(dataDir)), keys_(std::move(keys)) {}

// Flushes before wiping the key, because write_store seals with dataKey_. OPENSSL_cleanse
// overwrites the key bytes in a way the compiler cannot drop.
KeyValueStores::~KeyValueStores() {
    flush_pending_saves();
    if (!dataKey_.isEmpty()) {
        OPENSSL_cleanse(dataKey_.data(), static_cast<size_t>(dataKey_.size()));
    }
}

QString KeyValueStores::store_path(const QString& name) const {
    return QDir(dataDir_).filePath(name);
}

// Runs `use` at once when the key is known; otherwise it queues it. Only a caller finding the
// state Absent starts acquire(), so loads waiting together share one request.
void KeyValueStores::with_data_key(KeyWaiter use) {
    switch (keyState_) {
        case KeyState::Ready:
            use(dataKey_);
            return;
        case KeyState::Acquiring:
            keyWaiters_.push_back(std::move(use));
            return;
        case KeyState::Absent:
            // Queued and marked Acquiring before acquire() is called. A provider that answers
            // synchronously runs on_data_key inside that call, and it must find this waiter in the
            // list.
            keyWaiters_.push_back(std::move(use));
            keyState_ = KeyState::Acquiring;
            // The provider may answer before returning; on_data_key copes.
            keys_->acquire([this](Result<QByteArray> key) { on_data_key(std::move(key)); });
            return;
    }
}

void KeyValueStores::on_data_key(Result<QByteArray> key) {
    // Only a key of exactly kDataKeySize (32) bytes is kept. A 16-byte answer, for instance,
    // becomes the "wrong size" error, and every waiter gets that error.
    if (key && key.value().size() == platform::kDataKeySize) {
        keyState_ = KeyState::Ready;
        dataKey_ = key.value();
    } else {
        // Not cached: the next load asks again, the keychain may be back.
        keyState_ = KeyState::Absent;
        if (key) {
            key = Error{"the store data key has the wrong size"};
        }
    }
    // Swapped out before the waiters run. A waiter may call load() again, which pushes onto
    // keyWaiters_ or, after a failure, starts a new acquire() while this loop is still running.
    std::vector<KeyWaiter> waiters = std::exchange(keyWaiters_, {});
    for (KeyWaiter& waiter : waiters) {
        waiter(key);
    }
}

void KeyValueStores::load(const QString& name, bool autoSave, LoadDone done) {
    if (!is_valid_store_name(name)) {
        done(invalid_name(name));
        return;
    }
    // Already loaded: answers at once and ignores `autoSave`, so the first load's choice stays.
    if (stores_.count(name) != 0) {
        done({});
        return;
    }
    // The name is captured by value because the waiter may run later from the event loop.
    with_data_key([this, name, autoSave, done = std::move(done)](Result<QByteArray> key) {
        if (!key) {
            done(error_with_cause("failed to load store", key.error().message));
            return;
        }
        // Another load of the same store may have finished while this one
        // waited for the key.
        if (stores_.count(name) != 0) {
            done({});
            return;
        }
        // On failure nothing is registered, so a later load retries from the file.
        auto content = read_store_file(name);
        if (!content) {
            done(content.error());
            return;
        }
        remove_leftover_copies(name);
        // The timer is parented to this object and deleted with it. A failed auto-save only logs;
        // the store stays dirty, so flush_pending_saves tries again.
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(kAutoSaveDelay);
        connect(timer, &QTimer::timeout, this, [this, name] {
            const auto it = stores_.find(name);
            if (it == stores_.end()) {
                return;
            }
            if (auto written = write_store(name, it->second); !written) {
                qCWarning(lcStore, "%s", written.error().message.c_str());
            }
        });
        // operator[] creates the entry only here, after every failure path has returned.
        Store& store = stores_[name];
        store.entries = std::move(content.value().entries);
        store.autoSave = autoSave;
        // Must be set before the write_store call below, because write_store stops the timer
        // first.
        store.saveTimer = timer;
        if (content.value().needsSealing) {
            // Seal the values found in the clear or under an older key right
            // away. The store is
            // usable even when this fails; it stays dirty, so the next save
            // tries again.
            store.dirty = true;
            if (auto written = write_store(name, store); !written) {
                qCWarning(lcStore, "%s", written.error().message.c_str());
            }
        }
        done({});
    });
}

// Needs dataKey_ set. Callers reach it only inside a key waiter or for a loaded store, and either
// one means the key was ready.
Result<KeyValueStores::FileContent> KeyValueStores::read_store_file(const QString& name) const {
    QFile file(store_path(name));
    // A missing file is an empty store with nothing to seal; any other open or read error fails
    // the load.
    if (!file.exists()) {
        return FileContent{};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return error_with_cause("failed to load store", file.errorString().toStdString());
    }
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return error_with_cause("failed to load store", file.errorString().toStdString());
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return error_with_cause("failed to load store", "invalid JSON in " + name.toStdString() +
                                                            ": " +
                                                            parseError.errorString().toStdString());
    }
    // Valid JSON that is an array or a scalar is refused rather than read as an empty store.
    if (!document.isObject()) {
        return error_with_cause("failed to load store",
                                name.toStdString() + " does not hold a JSON object");
    }
    FileContent content;
    const QJsonObject stored = document.object();
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        // A value not recognised as sealed is kept as it stands, and the store is flagged to be
        // rewritten sealed.
        if (!is_protected_value(it.value())) {
            content.needsSealing = true;
            content.entries.insert(it.key(), it.value());
            continue;
        }
        // The current key is tried first. Fallback keys are tried in order only when it fails, and
        // a value one of them opens also flags the store for resealing.
        auto value = unprotect_value(dataKey_, it.key(), it.value().toString());
        if (!value) {
            bool opened = false;
            for (const QByteArray& fallback : keys_->fallback_keys()) {
                if (auto older = unprotect_value(fallback, it.key(), it.value().toString())) {
                    value = std::move(older);
                    content.needsSealing = true;
                    opened = true;
                    break;
                }
            }
            // One value that no key opens fails the whole load with the current key's error, since
            // `value` was only replaced on success.
            if (!opened) {
                return value.error();
            }
        }
        content.entries.insert(it.key(), value.value());
    }
    return content;
}

void KeyValueStores::remove_leftover_copies(const QString& name) const {
    const QDir folder(dataDir_);
    // Hidden and System widen the listing, so copies of a store whose name starts with a dot, or
    // files carrying those attributes, are still found. A failed delete only logs.
    for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (is_leftover_copy(name, file) && !QFile::remove(folder.filePath(file))) {
            qCWarning(lcStore, "cannot delete %s, left beside store %s", qUtf8Printable(file),
                      qUtf8Printable(name));
        }
    }
}

Result<void> KeyValueStores::write_store(const QString& name, Store& store) {
    // Stops a pending auto-save first, because this write already covers its changes, whether the
    // caller is the timer, save(), reload(), load() or the flush.
    store.saveTimer->stop();
    QJsonObject sealed;
    for (auto it = store.entries.constBegin(); it != store.entries.constEnd(); ++it) {
        // Sealing happens before the disk is touched, so a sealing failure leaves the old file and
        // the dirty flag unchanged.
        auto protectedValue = protect_value(dataKey_, it.key(), it.value());
        if (!protectedValue) {
            return error_with_cause("failed to save store", protectedValue.error().message);
        }
        sealed.insert(it.key(), protectedValue.value());
    }
    // Creates the folder on the first save and succeeds when it already exists.
    if (!QDir().mkpath(dataDir_)) {
        return error_with_cause("failed to save store",
                                "cannot create folder " + dataDir_.toStdString());
    }
    const QByteArray text = json_text(sealed, JsonLayout::Indented);
    QSaveFile file(store_path(name));
    // Owner-only before any content goes in; QSaveFile would otherwise give a
    // new file the umask's permissions.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         file.write(text) == text.size() && file.commit();
    // The && chain stops at the first failed step. A QSaveFile that is never committed discards
    // its temporary file, so the old store file stays whole.
    if (!written) {
        return error_with_cause("failed to save store", file.errorString().toStdString());
    }
    // Every reader sees the new file now; flushing the folder keeps the
    // rename through a power cut too. The save itself has succeeded either
    // way.
    if (auto synced = sync_folder(dataDir_); !synced) {
        qCWarning(lcStore, "saved store %s, but %s", qUtf8Printable(name),
                  synced.error().message.c_str());
    }
    // Cleared only after the commit, so every earlier return keeps the store dirty for a retry.
    store.dirty = false;
    Q_EMIT saved(name);
    return {};
}

void KeyValueStores::changed(Store& store) {
    // Stores without auto-save just stay dirty: save() writes them, and flush_pending_saves skips
    // them.
    store.dirty = true;
    if (store.autoSave) {
        store.saveTimer->start();  // restarts: the delay counts from the last change
    }
}

Result<const KeyValueStores::Store*> KeyValueStores::loaded_store(const QString& name) const {
    // The name is checked on every call, so an invalid name reports "invalid store path" rather
    // than "store not loaded".
    if (!is_valid_store_name(name)) {
        return invalid_name(name);
    }
    const auto it = stores_.find(name);
    if (it == stores_.end()) {
        return not_loaded(name);
    }
    return &it->second;
}

Result<KeyValueStores::Store*> KeyValueStores::loaded_store(const QString& name) {
    // Reuses the const lookup and casts away the const it added; *this itself is non-const here.
    auto store = std::as_const(*this).loaded_store(name);
    if (!store) {
        return store.error();
    }
    return const_cast<Store*>(store.value());
}

Result<StoreLookup> KeyValueStores::get(const QString& name, const QString& key) const {
    auto store = loaded_store(name);
    if (!store) {
        return store.error();
    }
    const auto it = store.value()->entries.constFind(key);
    if (it == store.value()->entries.constEnd()) {
        // A missing key gives exists=false with a null value. A stored JSON null gives exists=true
        // instead.
        return StoreLookup{};
    }
    return StoreLookup{true, it.value()};
}

Result<void> KeyValueStores::set(const QString& name, const QString& key, const QJsonValue& value) {
    auto store = loaded_store(name);
    if (!store) {
        return store.error();
    }
    // insert replaces any old value. The store counts as changed even when the value is the same,
    // so an auto-save still follows.
    store.value()->entries.insert(key, value);
    changed(*store.value());
    return {};
}

Result<bool> KeyValueStores::remove(const QString& name, const QString& key) {
    auto store = loaded_store(name);
    if (!store) {
        return store.error();
    }
    const bool existed = store.value()->entries.contains(key);
    // Only an actual removal counts as a change, so removing a missing key neither dirties the
    // store nor restarts its timer.
    if (existed) {
        store.value()->entries.remove(key);
        changed(*store.value());
    }
    return existed;
}

Result<bool> KeyValueStores::has(const QString& name, const QString& key) const {
    auto store = loaded_store(name);
    if (!store) {
        return store.error();
    }
    return store.value()->entries.contains(key);
}

Result<QStringList> KeyValueStores::keys(const QString& name) const {
    auto store = loaded_store(name);
    if (!store) {
        return store.error();
    }
    // QJsonObject keeps its keys sorted, so the list comes back sorted, not in insertion order.
    return store.value()->entries.keys();
}

Result<QJsonObject> KeyValueStores::entries(const QString& name) const {
    auto store = loaded_store(name);
    if (!store) {
        return store.error();
    }
    return store.value()->entries;
}

Result<qsizetype> KeyValueStores::length(const QString& name) const {
    auto store = loaded_store(name);
    if (!store) {
        return store.error();
    }
    return store.value()->entries.size();
}

Result<void> KeyValueStores::clear(const QString& name) {
    auto store = loaded_store(name);
    if (!store) {
        return store.error();
    }
    // Counts as a change even when the store was already empty.
    store.value()->entries = QJsonObject();
    changed(*store.value());
    return {};
}

Result<void> KeyValueStores::reset(const QString& name) {
    // Every store the client opens starts from empty default content, so
    // resetting is clearing.
    return clear(name);
}

Result<void> KeyValueStores::reload(const QString& name) {
    auto store = loaded_store(name);
    if (!store) {
        return store.error();
    }
    // Read before anything is touched, so a read failure leaves the entries, the timer and the
    // dirty flag as they were.
    auto content = read_store_file(name);
    if (!content) {
        return content.error();
    }
    Store& target = *store.value();
    target.saveTimer->stop();  // the changes it would write are discarded
    target.entries = std::move(content.value().entries);
    // The dirty flag now depends only on the file. Values found in the clear or under a fallback
    // key make it true, and the store is then rewritten at once.
    target.dirty = content.value().needsSealing;
    if (target.dirty) {
        if (auto written = write_store(name, target); !written) {
            qCWarning(lcStore, "%s", written.error().message.c_str());
        }
    }
    return {};
}

Result<void> KeyValueStores::save(const QString& name) {
    auto store = loaded_store(name);
    if (!store) {
        return store.error();
    }
    // Writes even when nothing changed, and whatever the store's autoSave setting.
    return write_store(name, *store.value());
}

void KeyValueStores::flush_pending_saves() {
    for (auto& [name, store] : stores_) {
        // An auto-save that is due or failed; stores without auto-save are
        // written only when asked to.
        if (store.autoSave && store.dirty) {
            // A failed write is logged and the loop goes on to the other stores, so one failure
            // does not block the rest at shutdown.
            if (auto written = write_store(name, store); !written) {
                qCWarning(lcStore, "%s", written.error().message.c_str());
            }
        }
    }
}

}  // namespace zelta::plugins
