/*
 * Tests for the file-name helpers. A parameterised table checks sanitize_file_name. A case list
 * checks split_file_name against stem and extension rules. A fixture with a fake existence set and
 * a fixed clock walks unique_target_path through its numbering and its fallback. One test on a
 * real temporary folder checks that an existing file and a dangling link both count as taken.
 */
#include "commands/file_names.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace zelta::commands {
namespace {

struct SanitizeCase {
    const char* name;
    QString input;
    QString expected;
};

class SanitizeFileName : public testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeFileName, ReplacesForbiddenCharactersAndTrims) {
    EXPECT_EQ(sanitize_file_name(GetParam().input), GetParam().expected);
}

// The last argument names each instantiation after its case's name field, so a failure names the
// case.
INSTANTIATE_TEST_SUITE_P(
    Table, SanitizeFileName,
    testing::Values(SanitizeCase{"colon_and_question", "report:final?.pdf", "report_final_.pdf"},
                    SanitizeCase{"every_forbidden", "a\"b*c/d:e<f>g?h\\i|j", "a_b_c_d_e_f_g_h_i_j"},
                    SanitizeCase{"only_spaces", "    ", "file.bin"},
                    SanitizeCase{"empty", "", "file.bin"},
                    SanitizeCase{"trimmed", "  notes.txt \t", "notes.txt"},
                    SanitizeCase{"inner_spaces_kept", "my photo (2).png", "my photo (2).png"},
                    SanitizeCase{"non_ascii_kept", QString::fromUtf8("отчёт ü.docx"),
                                 QString::fromUtf8("отчёт ü.docx")},
                    SanitizeCase{"traversal_neutralised", "../../etc/passwd", ".._.._etc_passwd"},
                    SanitizeCase{"dots_kept", "archive.tar.gz", "archive.tar.gz"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitFileName, FollowsPathStemRules) {
    struct Case {
        QString name, stem, extension;
    };
    // Covers the edge cases of split_file_name: no dot, only a leading dot, several dots, a
    // trailing dot and "..".
    const Case cases[] = {
        {"photo.png", "photo", "png"},
        {"notes", "notes", ""},
        {".env", ".env", ""},
        {"archive.tar.gz", "archive.tar", "gz"},
        {"trailing.", "trailing", ""},
        {"..", "..", ""},
        {".config.json", ".config", "json"},
    };
    for (const Case& c : cases) {
        const auto parts = split_file_name(c.name);
        EXPECT_EQ(parts.stem, c.stem) << c.name.toStdString();
        EXPECT_EQ(parts.extension, c.extension) << c.name.toStdString();
    }
}

class UniqueTargetPath : public testing::Test {
protected:
    // Builds expected paths with the same QDir::filePath join that unique_target_path uses, so
    // separators match.
    QString path(const QString& name) const { return QDir(folder).filePath(name); }
    // Existence is just membership in taken, and the clock is fixed, so results do not depend on
    // the disk or the time.
    QString unique(const QString& raw) {
        return unique_target_path(
            folder, raw, [this](const QString& p) { return taken.contains(p); },
            [] { return std::int64_t{1700000000123}; });
    }

    QString folder = QStringLiteral("/downloads");
    QSet<QString> taken;
};

TEST_F(UniqueTargetPath, NumbersCollisionsBeforeTheExtension) {
    EXPECT_EQ(unique("photo.png"), path("photo.png"));
    taken.insert(path("photo.png"));
    EXPECT_EQ(unique("photo.png"), path("photo (1).png"));
    taken.insert(path("photo (1).png"));
    EXPECT_EQ(unique("photo.png"), path("photo (2).png"));
}

TEST_F(UniqueTargetPath, NamesWithoutExtensionGetNoTrailingDot) {
    taken.insert(path("notes"));
    EXPECT_EQ(unique("notes"), path("notes (1)"));
    taken.insert(path("notes (1)"));
    EXPECT_EQ(unique("notes"), path("notes (2)"));
    taken.insert(path(".env"));
    EXPECT_EQ(unique(".env"), path(".env (1)"));
}

TEST_F(UniqueTargetPath, SanitizesBeforeChecking) {
    taken.insert(path("a_b.txt"));
    // The collision is found on the sanitized name "a_b.txt", so the numbered result is built from
    // it too.
    EXPECT_EQ(unique("a:b.txt"), path("a_b (1).txt"));
}

TEST_F(UniqueTargetPath, AfterNineHundredNinetyNineFallsBackToMillisecondsWithoutExtension) {
    taken.insert(path("photo.png"));
    // Fills "photo (1).png" to "photo (998).png", leaving 999 as the last numbered slot.
    for (int i = 1; i <= 998; ++i) {
        taken.insert(path(QStringLiteral("photo (%1).png").arg(i)));
    }
    EXPECT_EQ(unique("photo.png"), path("photo (999).png"));
    taken.insert(path("photo (999).png"));
    // With every numbered slot taken, the name is the stem, a hyphen and the fixed clock value,
    // with the extension dropped.
    EXPECT_EQ(unique("photo.png"), path("photo-1700000000123"));
}

TEST(UniqueTargetPathOnDisk, SeesExistingFilesAndDanglingLinks) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile existing(dir.filePath("photo.png"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    EXPECT_EQ(unique_target_path(dir.path(), "photo.png"), dir.filePath("photo (1).png"));

    // The link points at a file that was never created, so it dangles; the helper must still treat
    // "link.txt" as taken.
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("link.txt")));
    EXPECT_EQ(unique_target_path(dir.path(), "link.txt"), dir.filePath("link (1).txt"));
}

}  // namespace
}  // namespace zelta::commands
