/*
 * Tests format sniffing against signature bytes, the accepted form of stored names, and a round
 * trip through ImageStore in a temporary folder, including the size limit and the files left
 * behind.
 */
#include "handlers/uploads/image_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/random.h"
#include "db/db_test_support.h"

namespace zelta::uploads {
namespace {

using namespace std::string_literals;

// The literals use the s suffix so that embedded NUL bytes stay part of each case. In "avif
// compatible brand" the box size 0x18 is 24, so brands at 16 and 20 are read and "avif" at 20
// counts. In "avif brand past the box" the size is 0x14, or 20, so only 16–19 is read and "avif"
// falls outside.
TEST(ImageTypeTest, SniffsFormatsByTheirBytes) {
    const struct {
        const char* name;
        std::string bytes;
        std::optional<ImageKind> kind;
    } cases[] = {
        {"jpeg", "\xFF\xD8\xFF\xE0rest"s, ImageKind::Jpeg},
        {"png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, ImageKind::Png},
        {"gif87a", "GIF87a..."s, ImageKind::Gif},
        {"gif89a", "GIF89a..."s, ImageKind::Gif},
        {"webp", "RIFF\x10\0\0\0WEBPVP8 "s, ImageKind::Webp},
        {"avif major brand",
         "\0\0\0\x1C"
         "ftypavif\0\0\0\0avifmif1miaf"s,
         ImageKind::Avif},
        {"avif compatible brand",
         "\0\0\0\x18"
         "ftypmif1\0\0\0\0mif1avif"s,
         ImageKind::Avif},
        {"heic is not avif",
         "\0\0\0\x18"
         "ftypheic\0\0\0\0mif1heic"s,
         std::nullopt},
        {"avif brand past the box",
         "\0\0\0\x14"
         "ftypmif1\0\0\0\0mif1avif"s,
         std::nullopt},
        {"riff that is not webp", "RIFF\x10\0\0\0WAVEfmt "s, std::nullopt},
        {"png without its tail", "\x89PNG"s, std::nullopt},
        {"html named .png", "<html><script>"s, std::nullopt},
        {"svg", "<svg xmlns="s, std::nullopt},
        {"empty", ""s, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sniff_image(c.bytes), c.kind) << c.name;
    }
}

// A name passes only with exactly 32 lower-case hex digits before the first dot and a known
// extension after it. "../…" fails because its first dot is at 0, and "….png.part" fails because
// its extension is "png.part".
TEST(ImageStoreTest, NamesAreRandomHexWithTheSniffedExtension) {
    const struct {
        const char* name;
        std::string_view fileName;
        bool valid;
    } cases[] = {
        {"stored name", "0123456789abcdef0123456789abcdef.png", true},
        {"every extension", "0123456789abcdef0123456789abcdef.avif", true},
        {"upper-case hex", "0123456789ABCDEF0123456789abcdef.png", false},
        {"short", "0123.png", false},
        {"unknown extension", "0123456789abcdef0123456789abcdef.svg", false},
        {"parent folder", "../0123456789abcdef0123456789abcde.png", false},
        {"partial file", "0123456789abcdef0123456789abcdef.png.part", false},
        {"database", "zelta.db", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageStore::valid_name(c.fileName), c.valid) << c.name;
    }
}

// SodiumRandom gives real random names, so the names are checked for form and difference, not for
// fixed values.
TEST(ImageStoreTest, StoresOnlyImagesWithinTheLimitAndLoadsThemBack) {
    db::testing::TempDir dir;
    const std::filesystem::path folder = dir.file("images");
    SodiumRandom random;
    ImageStore store(folder, random);

    // This is the smallest GIF89a header plus a trailer, which is enough for sniff_image.
    const std::string gif = "GIF89a\x01\0\x01\0\0\0\0;"s;
    auto stored = store.store(gif);
    ASSERT_TRUE(stored.ok()) << stored.error().message;
    EXPECT_TRUE(ImageStore::valid_name(stored.value().fileName));
    EXPECT_TRUE(stored.value().fileName.ends_with(".gif"));
    auto loaded = store.load(stored.value().fileName);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.value().bytes, gif);
    EXPECT_EQ(image_content_type(loaded.value().kind), "image/gif");
    // Storing identical bytes again yields a different name.
    EXPECT_NE(store.store(gif).value().fileName, stored.value().fileName);

    const auto notImage = store.store("plain text");
    ASSERT_FALSE(notImage.ok());
    EXPECT_EQ(notImage.error().message,
              "Unsupported file format. Allowed: JPG, PNG, WEBP, GIF, AVIF.");
    // The padding starts with the GIF header, so it is sniffed as GIF, and it is exactly
    // kMaxImageBytes long, so it is stored. One more byte crosses the limit.
    std::string atLimit = gif + std::string(kMaxImageBytes - gif.size(), '\0');
    EXPECT_TRUE(store.store(atLimit).ok());
    const auto tooBig = store.store(atLimit + "x");
    ASSERT_FALSE(tooBig.ok());
    EXPECT_EQ(tooBig.error().message, "File is too large. Maximum size is 5 MB.");

    // The name has a valid form but was never stored, so the open fails and gives NotFound.
    EXPECT_EQ(store.load("0123456789abcdef0123456789abcdef.gif").error().code, ErrorCode::NotFound);
    // Three files: the first GIF, its second copy and the one at the limit. Refused uploads and
    // ".part" files leave nothing behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              3);
}

}  // namespace
}  // namespace zelta::uploads
