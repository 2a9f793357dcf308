/*
 * Tests the directory handlers against five registered users, with dave as the caller. It covers
 * search matching, including literal handling of LIKE wildcards and quotes, then paging by limit
 * and offset, then lookup by id or user name with the right audience and 404s.
 */
#include "handlers/auth/directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handlers/auth/auth_test_support.h"

namespace zelta::auth {
namespace {

using testing::AuthHarness;
using testing::fails_with;

class DirectoryTest : public ::testing::Test {
protected:
    // Dave signs in by user name, and his principal is the caller for every query, so he never
    // appears in a listing.
    void SetUp() override {
        for (const auto& [username, displayName] :
             std::vector<std::pair<std::string, std::string>>{{"alice", "Alice Liddell"},
                                                              {"bob_builder", "Bob"},
                                                              {"bobby", "100% Robert"},
                                                              {"carol", "Caroline"},
                                                              {"dave", "Dave"}}) {
            auto request = h.registration(username);
            request.displayName = displayName;
            ASSERT_TRUE(register_account(h.ctx, request).ok());
        }
        auto me = h.sign_in("dave");
        ASSERT_TRUE(me.ok());
        dave = h.principal(me.value().tokens);
    }

    // Reduces a listing to user names in the order returned; the expectations depend on that order
    // being by user name.
    std::vector<std::string> names(const UserListQuery& query) {
        const auto listed = list_users(h.ctx, dave, query);
        EXPECT_TRUE(listed.ok()) << (listed.ok() ? "" : listed.error().detail);
        std::vector<std::string> out;
        for (const auto& user : listed.value().users) {
            out.push_back(user.username);
        }
        return out;
    }

    AuthHarness h;
    Principal dave;
};

TEST_F(DirectoryTest, SearchMatchesNamesAndWholeEmailsButNeverTheCaller) {
    using Names = std::vector<std::string>;
    // Each row names the behaviour it checks. "%" and "_" match only names that contain them, and
    // the quote with keywords matches nothing, so the search text is taken literally. An e-mail
    // address matches only when it is given whole.
    const struct {
        const char* name;
        std::string search;
        Names expected;
    } cases[] = {
        {"everyone but the caller", "", {"alice", "bob_builder", "bobby", "carol"}},
        {"user name part, any case", "BOB", {"bob_builder", "bobby"}},
        {"display name part", "liddell", {"alice"}},
        {"percent is literal", "%", {"bobby"}},
        {"underscore is literal", "_", {"bob_builder"}},
        {"whole e-mail", "carol@example.com", {"carol"}},
        {"part of an e-mail", "@example.com", {}},
        {"the caller's own name", "dave", {}},
        {"quote and keywords", "' OR 1=1 --", {}},
        {"padded", "  carol ", {"carol"}},
    };
    // The row name is streamed into a failure, so a mismatch shows which case failed.
    for (const auto& c : cases) {
        EXPECT_EQ(names({.search = c.search}), c.expected) << c.name;
    }
}

// With dave excluded, four users remain: pages of two at offsets 0 and 2 split them, and offset 4
// is past the end.
TEST_F(DirectoryTest, PagesByLimitAndOffset) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(names({.search = "", .limit = 2, .offset = 0}), (Names{"alice", "bob_builder"}));
    EXPECT_EQ(names({.search = "", .limit = 2, .offset = 2}), (Names{"bobby", "carol"}));
    EXPECT_EQ(names({.search = "", .limit = 2, .offset = 4}), Names{});
}

TEST_F(DirectoryTest, LookupByIdOrUserName) {
    // "Carol" finds "carol", so the user-name lookup ignores case.
    const auto carol = find_user(h.ctx, dave, "Carol");
    ASSERT_TRUE(carol.ok());
    EXPECT_EQ(carol.value().user.username, "carol");
    EXPECT_EQ(carol.value().audience, Audience::Public);

    const auto byId = find_user(h.ctx, dave, carol.value().user.id);
    ASSERT_TRUE(byId.ok());
    EXPECT_EQ(byId.value().user.username, "carol");

    const auto self = find_user(h.ctx, dave, dave.userId);
    ASSERT_TRUE(self.ok());
    EXPECT_EQ(self.value().audience, Audience::Owner);

    // An unknown name, an empty key and an unused id all give the same 404 text.
    for (const auto* missing : {"mallory", "", "00000000-0000-4000-8000-000000000000"}) {
        EXPECT_TRUE(fails_with(find_user(h.ctx, dave, missing), 404, "User not found")) << missing;
    }
}

}  // namespace
}  // namespace zelta::auth
