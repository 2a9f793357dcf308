/*
 * Unix-only tests that run DataKeyFile and KeyFileDataKeyProvider against a fresh temporary
 * folder. They check results together with the on-disk modes read through stat and the raw file
 * bytes. They cover creation and reuse, tightening of loose permissions, refusal of a file owned
 * by another user, damaged files that must be kept, and store and remove semantics.
 */
#include "platform/data_key_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

namespace zelta::platform {
namespace {

mode_t mode_of(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits.
    return info.st_mode & 07777;
}

void set_mode(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

QByteArray raw_bytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// This helper works only for providers that call back before acquire returns, as the key-file
// provider does. Otherwise the test fails with "no answer".
Result<QByteArray> acquire_now(DataKeyProvider& provider) {
    std::optional<Result<QByteArray>> answer;
    provider.acquire([&answer](Result<QByteArray> key) { answer = std::move(key); });
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(Error{"no answer"});
}

class DataKeyFileTest : public ::testing::Test {
protected:
    QString keys_folder() const { return QDir(dir_.path()).filePath("keys"); }
    QString key_path() const { return QDir(keys_folder()).filePath("store-data.key"); }

    QTemporaryDir dir_;
};

TEST_F(DataKeyFileTest, CreatesAnOwnerOnlyKeyAndReusesIt) {
    KeyFileDataKeyProvider first(dir_.path());
    auto key = acquire_now(first);
    ASSERT_TRUE(key.ok()) << key.error().message;
    EXPECT_EQ(key.value().size(), kDataKeySize);
    EXPECT_EQ(mode_of(keys_folder()), 0700u);
    EXPECT_EQ(mode_of(key_path()), 0600u);
    // On Unix the file holds the raw key bytes.
    EXPECT_EQ(raw_bytes(key_path()), key.value());
    // No temporary file is left next to the key.
    EXPECT_EQ(QDir(keys_folder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"store-data.key"});

    // A new provider over the same folder must read the stored key and not create another.
    KeyFileDataKeyProvider second(dir_.path());
    auto again = acquire_now(second);
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(again.value(), key.value());

    // Two separately created keys differ: the key is random.
    QTemporaryDir otherDir;
    KeyFileDataKeyProvider other(otherDir.path());
    auto otherKey = acquire_now(other);
    ASSERT_TRUE(otherKey.ok());
    EXPECT_NE(otherKey.value(), key.value());
}

TEST_F(DataKeyFileTest, OpenPermissionsAreRestrictedBeforeTheKeyIsUsed) {
    DataKeyFile file(dir_.path());
    auto created = file.read_or_create();
    ASSERT_TRUE(created.ok()) << created.error().message;
    // The file and folder are loosened to group and other readable, and read must tighten them
    // back to 0600 and 0700 and still answer the same key.
    set_mode(key_path(), 0644);
    set_mode(keys_folder(), 0755);

    auto read = file.read();
    ASSERT_TRUE(read.ok()) << read.error().message;
    ASSERT_TRUE(read.value().has_value());
    EXPECT_EQ(*read.value(), created.value());
    EXPECT_EQ(mode_of(key_path()), 0600u);
    EXPECT_EQ(mode_of(keys_folder()), 0700u);
}

TEST_F(DataKeyFileTest, KeyFileOfAnotherUserIsRefused) {
    // Handing a file to another user needs root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the key file to another user";
    }
    DataKeyFile file(dir_.path());
    ASSERT_TRUE(file.read_or_create().ok());
    set_mode(key_path(), 0644);
    // The file is handed to a different uid and gid.
    ASSERT_EQ(::chown(QFile::encodeName(key_path()).constData(), 65534, 65534), 0);

    auto read = file.read();
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().message.find("belongs to another user"), std::string::npos)
        << read.error().message;
    auto created = file.read_or_create();
    EXPECT_FALSE(created.ok());
    // A refused file keeps its mode, because the code does not chmod a file it does not own.
    EXPECT_EQ(mode_of(key_path()), 0644u);  // not ours to change
}

TEST_F(DataKeyFileTest, DamagedKeyFileIsReportedAndKept) {
    // Each of these contents is one that read must report as damaged.
    for (const QByteArray& content : {QByteArray("short"), QByteArray(33, 'x'), QByteArray()}) {
        ASSERT_TRUE(QDir().mkpath(keys_folder()));
        {
            QFile file(key_path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }
        set_mode(key_path(), 0600);
        DataKeyFile keyFile(dir_.path());
        auto key = keyFile.read_or_create();
        ASSERT_FALSE(key.ok()) << content.size();
        EXPECT_NE(key.error().message.find("is damaged"), std::string::npos);
        // The damaged file is left byte for byte as it was.
        EXPECT_EQ(raw_bytes(key_path()), content);
    }
}

TEST_F(DataKeyFileTest, StoringNeverReplacesAnExistingKey) {
    DataKeyFile file(dir_.path());
    // With no key file, read succeeds with nothing.
    EXPECT_FALSE(file.read().value().has_value());
    const QByteArray first(kDataKeySize, '\x01');
    const QByteArray second(kDataKeySize, '\x02');
    EXPECT_EQ(file.read_or_store(first).value(), first);
    // A second store keeps and answers the first key.
    EXPECT_EQ(file.read_or_store(second).value(), first);

    ASSERT_TRUE(file.remove().ok());
    EXPECT_FALSE(QFile::exists(key_path()));
    // Removing a missing file still succeeds.
    EXPECT_TRUE(file.remove().ok());
    // After removal the next store writes the new candidate.
    EXPECT_EQ(file.read_or_store(second).value(), second);
}

}  // namespace
}  // namespace zelta::platform

#endif  // _WIN32
