#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "common/result.h"
#include "platform/data_key_file.h"
#include "platform/data_key_provider.h"

namespace zelta::platform {

// Where the data key is kept in the user's keychain.
inline constexpr char kKeychainService[] = "zelta-messenger";
inline constexpr char kKeychainDataKeyEntry[] = "store-data-key";

// How long the keychain gets to answer one request. With D-Bus up but no
// Secret Service behind it, a request can wait forever for an activation that
// never comes.
inline constexpr std::chrono::milliseconds kKeychainAnswerTimeout{3000};

enum class KeychainReadStatus {
    Found,        // `data` holds the entry
    Missing,      // the keychain answered and has no such entry
    Unreachable,  // no keychain, or it failed; `reason` says why
};

struct KeychainRead {
    KeychainReadStatus status;
    QByteArray data;
    QString reason;
};

// One keychain entry, the data key's. Answers arrive on the GUI thread, at
// most once per request, possibly never.
class KeychainBackend {
public:
    virtual ~KeychainBackend() = default;
    virtual void read(std::function<void(KeychainRead)> done) = 0;
    virtual void write(const QByteArray& key, std::function<void(Result<void>)> done) = 0;
};

// The keychain through qtkeychain (the Secret Service on Linux), entry
// kKeychainDataKeyEntry of service kKeychainService, as binary data.
class QtKeychainBackend : public KeychainBackend {
public:
    void read(std::function<void(KeychainRead)> done) override;
    void write(const QByteArray& key, std::function<void(Result<void>)> done) override;
};

// The data key from the keychain, with the key file as the fallback:
//  - keychain has the key: use it;
//  - keychain answers but has no key: move the key file's key into the
//    keychain (deleting the file once it is there), or generate a key and
//    store it in the keychain;
//  - keychain fails or stays silent for `answerTimeout`: use the key file,
//    creating it when needed.
// A key is only answered once it is stored somewhere durable: a new key the
// keychain did not take goes to the key file, and a key file whose key the
// keychain did not take is kept.
class KeychainDataKeyProvider : public QObject, public DataKeyProvider {
    Q_OBJECT

public:
    KeychainDataKeyProvider(std::unique_ptr<KeychainBackend> keychain, DataKeyFile file,
                            std::chrono::milliseconds answerTimeout = kKeychainAnswerTimeout,
                            QObject* parent = nullptr);

    void acquire(DataKeyCallback done) override;
    std::vector<QByteArray> fallback_keys() const override;

private:
    enum class Phase { Idle, Reading, Writing };

    void do_read();
    void on_read(KeychainRead answer);
    void do_write(QByteArray key, bool keyFromFile);
    void on_write(Result<void> stored);
    void on_timeout();
    void finish(Result<QByteArray> key);
    void remember_key_file_as_fallback(const QByteArray& keychainKey);

    const std::unique_ptr<KeychainBackend> keychain_;
    const DataKeyFile file_;
    QTimer answerTimer_;
    Phase phase_ = Phase::Idle;
    // Identifies the request in flight; answers carrying an older number
    // arrived after their timeout and are ignored.
    quint64 request_ = 0;
    QByteArray candidate_;  // Writing: the key being stored
    bool candidateFromFile_ = false;
    std::vector<DataKeyCallback> waiters_;
    // A key file key that differs from the keychain's key.
    std::vector<QByteArray> fallbacks_;
};

}  // namespace zelta::platform
