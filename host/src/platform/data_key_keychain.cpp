/*
 * Talks to the keychain through qtkeychain and runs the provider's state machine on top of it.
 * acquire queues callbacks and starts a read round; on_read either answers, moves the key file's
 * key or a fresh key into the keychain through do_write, or falls back to the key file, and
 * on_write settles where the key ended up. phase_, request_ and answerTimer_ are shared: each
 * request bumps request_ and starts the timer, and whichever of answer or timeout comes first
 * stops the timer and bumps request_ again, so the other is dropped. finish returns to Idle and
 * answers every queued callback with the same result.
 */
#include "platform/data_key_keychain.h"

#include <qt6keychain/keychain.h>

#include <QLoggingCategory>
#include <QPointer>
#include <utility>

namespace zelta::platform {
namespace {

Q_LOGGING_CATEGORY(lcKeychain, "zelta.platform.keychain")

}  // namespace

// Only EntryNotFound counts as Missing, which lets the provider create a key; every other error,
// such as a Secret Service that is not there, is Unreachable.
void QtKeychainBackend::read(std::function<void(KeychainRead)> done) {
    // The job deletes itself after `finished`; it is not parented, because a
    // parent deleting it mid-request would cut a backend call short.
    auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kKeychainService));
    job->setKey(QString::fromLatin1(kKeychainDataKeyEntry));
    job->setAutoDelete(true);
    QObject::connect(
        job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job* finished) {
            auto* readJob = static_cast<QKeychain::ReadPasswordJob*>(finished);
            switch (readJob->error()) {
                case QKeychain::NoError:
                    done({KeychainReadStatus::Found, readJob->binaryData(), {}});
                    return;
                case QKeychain::EntryNotFound:
                    done({KeychainReadStatus::Missing, {}, {}});
                    return;
                default:
                    done({KeychainReadStatus::Unreachable, {}, readJob->errorString()});
                    return;
            }
        });
    job->start();
}

void QtKeychainBackend::write(const QByteArray& key, std::function<void(Result<void>)> done) {
    auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(kKeychainService));
    job->setKey(QString::fromLatin1(kKeychainDataKeyEntry));
    // Stored as binary data, so the key's bytes need no text encoding.
    job->setBinaryData(key);
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [done = std::move(done)](QKeychain::Job* finished) {
                         if (finished->error() == QKeychain::NoError) {
                             done({});
                         } else {
                             done(Error{finished->errorString().toStdString()});
                         }
                     });
    job->start();
}

KeychainDataKeyProvider::KeychainDataKeyProvider(std::unique_ptr<KeychainBackend> keychain,
                                                 DataKeyFile file,
                                                 std::chrono::milliseconds answerTimeout,
                                                 QObject* parent)
    : QObject(parent), keychain_(std::move(keychain)), file_(std::move(file)) {
    // One single-shot timer serves every read and write; each request restarts it.
    answerTimer_.setSingleShot(true);
    answerTimer_.setInterval(answerTimeout);
    connect(&answerTimer_, &QTimer::timeout, this, &KeychainDataKeyProvider::on_timeout);
}

void KeychainDataKeyProvider::acquire(DataKeyCallback done) {
    // A caller arriving while a round runs only joins the queue and gets that round's result.
    waiters_.push_back(std::move(done));
    if (phase_ == Phase::Idle) {
        do_read();
    }
}

void KeychainDataKeyProvider::do_read() {
    phase_ = Phase::Reading;
    // The callback keeps this number; on_read and on_timeout bump request_, so an answer for a
    // settled request no longer matches.
    const quint64 request = ++request_;
    answerTimer_.start();
    // QPointer becomes null when the provider is destroyed, so an answer arriving afterwards is
    // dropped.
    keychain_->read([self = QPointer(this), request](KeychainRead answer) {
        if (self && self->request_ == request && self->phase_ == Phase::Reading) {
            self->on_read(std::move(answer));
        }
    });
}

void KeychainDataKeyProvider::on_read(KeychainRead answer) {
    answerTimer_.stop();
    ++request_;
    switch (answer.status) {
        case KeychainReadStatus::Found:
            // A Found entry of the wrong size, e.g. 5 bytes, ends the round with an error and is
            // neither replaced nor written.
            if (answer.data.size() != kDataKeySize) {
                // Replacing it would make everything protected with it
                // unreadable, so this is reported instead.
                finish(Error{"the data key in the keychain is damaged"});
                return;
            }
            // Filled before finish so that fallback_keys is ready when the waiters run.
            remember_key_file_as_fallback(answer.data);
            finish(std::move(answer.data));
            return;
        case KeychainReadStatus::Missing: {
            // A damaged or unreadable key file ends the round with an error instead of being
            // overwritten by a new key.
            auto fromFile = file_.read();
            if (!fromFile) {
                finish(fromFile.error());
                return;
            }
            if (fromFile.value()) {
                // true marks that the key already lives in the file, so on_write may delete the
                // file after success and answers with the key unchanged after failure.
                do_write(std::move(*fromFile.value()), true);
                return;
            }
            auto fresh = generate_data_key();
            if (!fresh) {
                finish(fresh.error());
                return;
            }
            do_write(std::move(fresh).value(), false);
            return;
        }
        case KeychainReadStatus::Unreachable:
            qCInfo(lcKeychain, "keychain unavailable (%s); using the key file",
                   qUtf8Printable(answer.reason));
            // No keychain write is tried here; the key file's read_or_create result answers the
            // waiters.
            finish(file_.read_or_create());
            return;
    }
}

// Non-empty only after a Found read whose key file held a different key.
std::vector<QByteArray> KeychainDataKeyProvider::fallback_keys() const { return fallbacks_; }

void KeychainDataKeyProvider::remember_key_file_as_fallback(const QByteArray& keychainKey) {
    // A start on which the keychain did not answer sealed its new values with
    // the key file's key; they must stay readable now that it answers again.
    fallbacks_.clear();
    // A failed read is treated like no file: the list stays empty.
    auto fromFile = file_.read();
    // With a keychain key of 07 bytes and a file key of 08 bytes the list holds the file key; an
    // equal file key adds nothing.
    if (fromFile && fromFile.value() && *fromFile.value() != keychainKey) {
        fallbacks_.push_back(std::move(*fromFile.value()));
    }
}

void KeychainDataKeyProvider::do_write(QByteArray key, bool keyFromFile) {
    phase_ = Phase::Writing;
    // Kept in the provider so that a timeout, which carries no key, can still hand it to on_write.
    candidate_ = std::move(key);
    candidateFromFile_ = keyFromFile;
    const quint64 request = ++request_;
    answerTimer_.start();
    keychain_->write(candidate_, [self = QPointer(this), request](Result<void> stored) {
        if (self && self->request_ == request && self->phase_ == Phase::Writing) {
            self->on_write(std::move(stored));
        }
    });
}

void KeychainDataKeyProvider::on_write(Result<void> stored) {
    answerTimer_.stop();
    ++request_;
    // Takes the key out and leaves candidate_ empty for the next round.
    QByteArray key = std::exchange(candidate_, {});
    if (stored) {
        if (candidateFromFile_) {
            // Only a key that came from the file is removed, and only after the keychain confirmed
            // it.
            if (auto removed = file_.remove(); !removed) {
                // The key is in both places now, which is harmless.
                qCWarning(lcKeychain, "key moved to the keychain, but the key file stays: %s",
                          removed.error().message.c_str());
            }
        }
        finish(std::move(key));
        return;
    }
    qCInfo(lcKeychain, "keychain did not store the data key (%s); using the key file",
           stored.error().message.c_str());
    if (candidateFromFile_) {
        finish(std::move(key));
        return;
    }
    // The keychain may still take the key later, after the timeout; storing
    // the very same key in the file keeps both copies interchangeable.
    finish(file_.read_or_store(key));
}

void KeychainDataKeyProvider::on_timeout() {
    switch (phase_) {
        // Nothing is in flight when Idle, so a timeout then does nothing.
        case Phase::Idle:
            return;
        case Phase::Reading:
            // Treated like a failed keychain, so the key file is used.
            on_read({KeychainReadStatus::Unreachable, {}, QStringLiteral("no answer in time")});
            return;
        case Phase::Writing:
            // A key from the file is then answered as is; a fresh key goes into the key file.
            on_write(Error{"no answer in time"});
            return;
    }
}

void KeychainDataKeyProvider::finish(Result<QByteArray> key) {
    // Must come before the callbacks: acquire starts a new read only from Idle.
    phase_ = Phase::Idle;
    // Waiters may call acquire() again; they start a fresh round.
    std::vector<DataKeyCallback> waiters = std::exchange(waiters_, {});
    // Every waiter gets the same result, errors included.
    for (DataKeyCallback& waiter : waiters) {
        waiter(key);
    }
}

}  // namespace zelta::platform
