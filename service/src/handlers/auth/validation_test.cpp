/*
 * Table-driven checks of valid_email, valid_username and valid_website. Each Case pairs an input
 * with the verdict expected, and a failing row streams its own text into the report so the input
 * that broke is named.
 */
#include "handlers/auth/validation.h"

#include <gtest/gtest.h>

namespace zelta::auth {
namespace {

// One row of a table: the input and whether the validator under test must accept it.
struct Case {
    const char* text;
    bool valid;
};

// Rows expect exactly one @, a non-empty local part that neither starts with nor doubles a dot,
// and a domain whose labels are non-empty, do not start with a hyphen and end in one of at least
// two characters; spaces, tabs and angle brackets fail, and a non-ASCII domain passes.
TEST(ValidationTest, EmailAddresses) {
    const Case cases[] = {
        {"a@b.co", true},
        {"first.last+tag@mail.example.org", true},
        {"user@пример.рф", true},
        {"", false},
        {"plain", false},
        {"@example.com", false},
        {"a@", false},
        {"a@b", false},
        {"a@b.c", false},
        {"a@@b.com", false},
        {"a@b@c.com", false},
        {".a@b.com", false},
        {"a..b@c.com", false},
        {"a@-b.com", false},
        {"a@b..com", false},
        {"a b@c.com", false},
        {"a\t@c.com", false},
        {"<a>@c.com", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valid_email(c.text), c.valid) << c.text;
    }
    // 250 characters plus "@b.com" make 256 in all; the shape is fine, so only the length can
    // refuse it.
    EXPECT_FALSE(valid_email(std::string(250, 'a') + "@b.com"));
}

// Rows expect at least 3 characters drawn from ASCII letters, digits, dot and underscore; hyphen,
// @, space, newline and non-ASCII letters fail.
TEST(ValidationTest, UserNames) {
    const Case cases[] = {
        {"abc", true},   {"John.Doe_2", true}, {"ab", false},   {"a b c", false},
        {"a@bc", false}, {"a-bc", false},      {"юзер", false}, {"abc\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valid_username(c.text), c.valid) << c.text;
    }
    // 32 passes and 33 fails, so the upper bound is inclusive at 32.
    EXPECT_TRUE(valid_username(std::string(32, 'a')));
    EXPECT_FALSE(valid_username(std::string(33, 'a')));
}

// A website becomes a link on the profile page; nothing that a browser could run may pass.
TEST(ValidationTest, Websites) {
    // The scheme match must ignore case and tabs inside it, and a colon later in a path or query
    // must not be read as a scheme.
    const Case cases[] = {
        {"https://example.com", true},
        {"HTTP://example.com/a?b=c:d", true},
        {"example.com", true},
        {"example.com:8080/path", true},
        {"example.com/a:b", true},
        {"javascript:alert(1)", false},
        {"JavaScript:alert(1)", false},
        {"javascript:1/alert(1)", false},
        {"data:text/html,<script>", false},
        {"vbscript:msgbox", false},
        {"java\tscript:alert(1)", false},
        {"https://exa mple.com", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valid_website(c.text), c.valid) << c.text;
    }
}

}  // namespace
}  // namespace zelta::auth
