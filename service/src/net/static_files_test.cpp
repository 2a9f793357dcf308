/*
 * Builds a small site in a temporary folder for each test, with a file just outside the root and
 * two links, one leading out and one staying inside. It then checks resolve_under_root and
 * StaticSite::lookup by mapping each result to a path relative to the root, or to "refused" or
 * "missing".
 */
#include "net/static_files.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zelta::net {
namespace {

namespace fs = std::filesystem;

class WebRoot : public testing::Test {
protected:
    void SetUp() override {
        // The random seed and test name keep concurrent or repeated runs apart, and remove_all
        // clears anything an aborted run left behind.
        base_ =
            fs::temp_directory_path() /
            ("zelta-web-root-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base_);
        root_ = base_ / "site";
        fs::create_directories(root_ / "assets");
        fs::create_directories(root_ / "docs");
        write(root_ / "index.html", "index");
        write(root_ / "assets" / "app.js", "js");
        write(root_ / "docs" / "index.html", "docs");
        write(base_ / "secret.txt", "secret");
        // "escape" points at the folder holding both the site and secret.txt, so following it
        // leaves the root.
        fs::create_directory_symlink(base_, root_ / "escape");
        fs::create_symlink(root_ / "assets" / "app.js", root_ / "alias.js");
        // The root is canonicalised because resolve_under_root needs a canonical root, and the
        // temporary folder may itself be reached through a link.
        root_ = fs::canonical(root_);
    }
    void TearDown() override { fs::remove_all(base_); }

    static void write(const fs::path& path, const std::string& text) {
        std::ofstream(path) << text;
    }

    std::string resolve(std::string_view request) const {
        const auto resolution = resolve_under_root(root_, request);
        if (std::holds_alternative<RefusedPath>(resolution)) {
            return "refused";
        }
        if (std::holds_alternative<MissingFile>(resolution)) {
            return "missing";
        }
        return fs::relative(std::get<FoundFile>(resolution).path, root_).string();
    }

    fs::path base_;
    fs::path root_;
};

TEST_F(WebRoot, ResolvesFilesAndFolderIndexes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/", "index.html"},
        {"/index.html", "index.html"},
        {"/assets/app.js", "assets/app.js"},
        {"/assets//app.js", "assets/app.js"},
        {"/./assets/./app.js", "assets/app.js"},
        {"/docs", "docs/index.html"},
        {"/docs/", "docs/index.html"},
        {"/%61ssets/app.js", "assets/app.js"},
        {"/alias.js", "assets/app.js"},  // a link that stays inside is fine
        {"/assets", "missing"},          // a folder without an index
        {"/nope.js", "missing"},
        {"/chats/thread/1", "missing"},
    };
    // The rows include an escaped letter, a "//" and "." segments, which all reach assets/app.js,
    // and "/assets", a folder without index.html.
    for (const auto& [request, expected] : cases) {
        EXPECT_EQ(resolve(request), expected) << request;
    }
}

TEST_F(WebRoot, RefusesEverythingThatLeavesTheRoot) {
    for (const std::string request : {
             "/../secret.txt",
             "/assets/../../secret.txt",
             "/%2e%2e/secret.txt",
             "/%2E%2E%2Fsecret.txt",
             "/..%2fsecret.txt",
             "/assets/..%5c..%5csecret.txt",
             "/escape/secret.txt",  // a link pointing outside
             "/escape",
             "/index.html%00.js",
             "/%zz",
         }) {
        // Each request is refused for its own reason: a decoded "..", a decoded slash or backslash
        // inside a segment, a NUL, a broken escape, or a link whose target lies outside the root.
        EXPECT_EQ(resolve(request), "refused") << request;
    }
}

TEST_F(WebRoot, SiteFallsBackToIndexForUnknownPathsOnly) {
    const StaticSite site(root_);
    ASSERT_TRUE(site.ok());
    const auto path_of = [&](std::string_view request) -> std::string {
        const auto resolution = site.lookup(request);
        if (const auto* found = std::get_if<FoundFile>(&resolution)) {
            return fs::relative(found->path, root_).string();
        }
        return std::holds_alternative<RefusedPath>(resolution) ? "refused" : "missing";
    };
    // An unknown path gets the root's index.html, while a refused one is not turned into it.
    EXPECT_EQ(path_of("/chats/thread/42"), "index.html");
    EXPECT_EQ(path_of("/assets/app.js"), "assets/app.js");
    EXPECT_EQ(path_of("/../secret.txt"), "refused");
    // A folder that does not exist cannot be canonicalised, so the site is not ok.
    EXPECT_FALSE(StaticSite(base_ / "missing-folder").ok());
}

}  // namespace
}  // namespace zelta::net
