/*
 * Tests the line format, level normalisation, the writer's folder handling and error texts, the
 * poisoning lock, and whole-line appends from several threads. Writer tests run against a
 * temporary folder with a clock fixed at 10 seconds, so expected lines can be written out in full.
 */
#include "app/log_writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zelta {
namespace {

TEST(FormatLogLine, MatchesTheLineShape) {
    struct Case {
        std::int64_t secs;
        const char* level;
        std::string message;
        std::string expected;
    };
    // The cases cover an empty message, an embedded newline kept as is, and a level and message
    // with spaces, which are copied unchanged.
    const Case cases[] = {
        {10, "INFO", "x", "[10] [INFO] x\n"},
        {0, "DEBUG", "", "[0] [DEBUG] \n"},
        {1765000000, "WARN", "multi\nline", "[1765000000] [WARN] multi\nline\n"},
        {42, "custom level", " padded ", "[42] [custom level]  padded \n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_log_line(c.secs, c.level, c.message), c.expected);
    }
}

TEST(NormalizeLogLevel, DefaultsTrimsAndUppercases) {
    struct Case {
        std::optional<QString> input;
        QString expected;
    };
    const Case cases[] = {
        {std::nullopt, "INFO"},        {QString(""), "INFO"},     {QString("   "), "INFO"},
        {QString(" debug "), "DEBUG"}, {QString("warn"), "WARN"}, {QString("Trace me"), "TRACE ME"},
    };
    for (const Case& c : cases) {
        // An empty optional is passed as a null pointer, which is the absent-level case.
        EXPECT_EQ(normalize_log_level(c.input ? &*c.input : nullptr), c.expected);
    }
}

class LogWriterTest : public testing::Test {
protected:
    QTemporaryDir dir;
    // The data folder is the temporary folder itself, so the log lands in
    // <tmp>/logs/zelta-desktop.log.
    LogWriter writer{[this]() -> Result<QString> { return dir.path(); },
                     [] { return std::int64_t{10}; }};

    QByteArray log_contents() const {
        QFile file(QDir(dir.path()).filePath("logs/zelta-desktop.log"));
        // A missing file reads as "<missing>", so a failing comparison shows that the file was
        // never created.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

TEST_F(LogWriterTest, CreatesTheFolderAndAppendsWholeLines) {
    ASSERT_TRUE(writer.append_log_line("INFO", "setup started").ok());
    ASSERT_TRUE(writer.append_log_line("WARN", "second").ok());
    EXPECT_EQ(log_contents(), "[10] [INFO] setup started\n[10] [WARN] second\n");
    auto path = writer.log_file_path();
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(path.value(), QDir(dir.path()).filePath("logs/zelta-desktop.log"));
}

TEST_F(LogWriterTest, ReportsEachFailureWithItsText) {
    LogWriter noAppData([]() -> Result<QString> { return Error{"no home"}; },
                        [] { return std::int64_t{1}; });
    auto unresolved = noAppData.append_log_line("INFO", "x");
    ASSERT_FALSE(unresolved.ok());
    EXPECT_EQ(unresolved.error().message, "failed to resolve app data dir: no home");

    // A file where the log folder should be.
    QFile blocker(QDir(dir.path()).filePath("logs"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // mkpath cannot create "logs" over an existing file, so the failure comes from ensure_log_dir.
    // Only the prefix is compared, through rfind at position 0, because the cause holds the
    // temporary path.
    auto blocked = writer.append_log_line("INFO", "x");
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().message.rfind("failed to create log dir: ", 0), 0u);
}

TEST(PoisoningMutex, AThrowingHolderMakesTheLockUnusable) {
    PoisoningMutex mutex;
    // A body that throws leaves the lock poisoned. From then on, with_lock returns false and skips
    // the body.
    EXPECT_TRUE(mutex.with_lock([] {}));
    EXPECT_THROW(mutex.with_lock([] { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_TRUE(mutex.poisoned());
    bool ran = false;
    EXPECT_FALSE(mutex.with_lock([&] { ran = true; }));
    EXPECT_FALSE(ran);
}

TEST_F(LogWriterTest, PoisonedLockReportsLockFailure) {
    writer.lock_for_test().poison_for_test();
    auto outcome = writer.append_log_line("INFO", "x");
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().message, "failed to lock log writer");
}

TEST_F(LogWriterTest, ConcurrentWritersNeverInterleave) {
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    // Each message is one digit for the thread plus 300 characters. A whole line is therefore 12
    // bytes of "[10] [INFO] ", one digit and 300 characters, 313 in all. A torn or merged line
    // would change the line count or a length.
    const std::string payload(300, 'p');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                (void)writer.append_log_line("INFO", std::to_string(t) + payload);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const QList<QByteArray> lines = log_contents().split('\n');
    ASSERT_EQ(lines.size(), kThreads * kLines + 1);  // trailing empty piece
    for (int i = 0; i < kThreads * kLines; ++i) {
        ASSERT_TRUE(lines[i].startsWith("[10] [INFO] ")) << i;
        ASSERT_EQ(lines[i].size(), 12 + 1 + 300) << i;
    }
}

}  // namespace
}  // namespace zelta
