/*
 * Checks the auth JSON layer against literal bodies, headers and records. Parsers are fed valid
 * and wrongly typed JSON and checked for the parsed values, or for a 400 with the exact message.
 * Cookie parsing is fed header strings, and the user-list query is fed good and bad limit and
 * offset text. The output side is checked for the fields each audience and delivery mode gets and
 * for the exact Set-Cookie text. The tests share no state.
 */
#include "handlers/auth/auth_json.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "handlers/auth/auth_test_support.h"

namespace zelta::auth {
namespace {

namespace json = boost::json;
using testing::fails_with;

TEST(AuthJsonTest, RegisterBodies) {
    // The extra unknown key must not cause a failure, which shows that fields the parser does not
    // read are ignored.
    const auto parsed = parse_register_request(
        json::parse(R"({"email":"a@b.co","username":"ann","password":"secret1",
                        "displayName":"Ann","tosAccepted":true,"extra":1})"),
        "192.0.2.1");
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value().email, "a@b.co");
    EXPECT_EQ(parsed.value().username, "ann");
    EXPECT_EQ(parsed.value().password, "secret1");
    EXPECT_EQ(parsed.value().displayName, "Ann");
    EXPECT_TRUE(parsed.value().tosAccepted);
    EXPECT_EQ(parsed.value().clientAddress, "192.0.2.1");

    // A non-object body, including null, gets the body message; a field of the wrong type gets a
    // message naming that field.
    const struct {
        const char* name;
        const char* body;
        std::string_view error;
    } refused[] = {
        {"array", "[]", "Request body must be a JSON object"},
        {"text", R"("x")", "Request body must be a JSON object"},
        {"null", "null", "Request body must be a JSON object"},
        {"number e-mail", R"({"email":5})", "email must be a string"},
        {"object password", R"({"email":"a@b.co","password":{}})", "password must be a string"},
        {"boolean display name", R"({"displayName":false})", "displayName must be a string"},
    };
    for (const auto& c : refused) {
        // An empty client address is passed because only the error matters in these cases.
        EXPECT_TRUE(fails_with(parse_register_request(json::parse(c.body), ""), 400, c.error))
            << c.name;
    }

    // Only a JSON true accepts the terms.
    for (const auto* terms : {R"({"tosAccepted":"true"})", R"({"tosAccepted":1})", "{}"}) {
        const auto request = parse_register_request(json::parse(terms), "");
        ASSERT_TRUE(request.ok()) << terms;
        EXPECT_FALSE(request.value().tosAccepted) << terms;
    }
}

TEST(AuthJsonTest, ProfileUpdateTellsAbsentFromCleared) {
    // Covers all three cases at once: displayName is absent, bio is null, location is text, and
    // the unknown key is ignored.
    const auto parsed =
        parse_profile_update(json::parse(R"({"bio":null,"location":"Lviv","unknown":"x"})"));
    ASSERT_TRUE(parsed.ok());
    EXPECT_FALSE(parsed.value().displayName.has_value());
    ASSERT_TRUE(parsed.value().bio.has_value());
    // bio is engaged on the outside but empty inside, which is how a clear differs from an absent
    // field.
    EXPECT_FALSE(parsed.value().bio->has_value());
    EXPECT_EQ(parsed.value().location, std::optional<std::string>("Lviv"));
    // Absent and null are allowed, but a number is still refused.
    EXPECT_TRUE(fails_with(parse_profile_update(json::parse(R"({"website":7})")), 400,
                           "website must be a string"));
}

TEST(AuthJsonTest, MobileSecurityNeedsABoolean) {
    EXPECT_TRUE(parse_mobile_security_update(json::parse(R"({"biometricEnabled":true})"))
                    .value()
                    .biometricEnabled);
    // A missing key, a string flag and a non-object body must all fail.
    for (const auto* body : {"{}", R"({"biometricEnabled":"yes"})", "[]"}) {
        EXPECT_EQ(parse_mobile_security_update(json::parse(body)).ok(), false) << body;
    }
}

TEST(AuthJsonTest, RefreshTokenFromBodyOrCookie) {
    // The body's token beats the cookie's when both are present.
    const auto fromBody =
        parse_refresh_request(json::parse(R"({"refreshToken":"body"})"), "cookie");
    EXPECT_EQ(fromBody.value().refreshToken, std::optional<std::string>("body"));
    EXPECT_EQ(parse_refresh_request(json::parse("{}"), "cookie").value().refreshToken,
              std::optional<std::string>("cookie"));
    // A null value stands for a request with no body, which must not be a 400.
    EXPECT_EQ(parse_refresh_request(json::value(nullptr), "cookie").value().refreshToken,
              std::optional<std::string>("cookie"));
    // With neither a body token nor a cookie, the token stays nullopt.
    EXPECT_EQ(parse_refresh_request(json::parse("{}"), std::nullopt).value().refreshToken,
              std::nullopt);
    EXPECT_TRUE(fails_with(parse_refresh_request(json::parse(R"({"refreshToken":1})"), "c"), 400,
                           "refreshToken must be a string"));
}

TEST(AuthJsonTest, CookieHeaders) {
    // Covers a lone cookie, one among others, a name that only ends with the cookie's name, an
    // empty value, a different cookie and an empty header.
    const struct {
        const char* header;
        std::optional<std::string> token;
    } cases[] = {
        {"zelta_refresh=abc", "abc"},
        {"theme=dark; zelta_refresh=abc-_9; lang=en", "abc-_9"},
        {"x_zelta_refresh=evil; zelta_refresh=good", "good"},
        {"zelta_refresh=", std::nullopt},
        {"other=1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refresh_token_from_cookies(c.header), c.token) << c.header;
    }
}

TEST(AuthJsonTest, UserListQueries) {
    const auto defaults = parse_user_list_query(std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(defaults.ok());
    EXPECT_EQ(defaults.value().limit, 100);
    EXPECT_EQ(defaults.value().offset, 0);
    // A limit of 500 is capped at 100, not refused.
    EXPECT_EQ(parse_user_list_query("bo", "500", "20").value().limit, 100);
    EXPECT_EQ(parse_user_list_query("bo", "5", "20").value().offset, 20);

    const struct {
        const char* limit;
        const char* offset;
    } refused[] = {{"abc", "0"}, {"0", "0"}, {"-1", "0"}, {"5x", "0"}, {"5", "-1"}, {"5", "1.5"}};
    for (const auto& c : refused) {
        EXPECT_EQ(http_status(parse_user_list_query("", c.limit, c.offset).error().code), 400)
            << c.limit << " " << c.offset;
    }
}

TEST(AuthJsonTest, UserRecordsShowEmailOnlyToTheOwner) {
    // Fields not set here, such as avatar and bio, must come out as JSON null. Both timestamps
    // must keep millisecond precision in the output.
    db::UserRecord user{.id = "u1",
                        .email = "ann@example.com",
                        .username = "ann",
                        .displayName = "Ann",
                        .role = "user",
                        .website = "example.com",
                        .status = "online",
                        .lastSeen = from_unix_ms(1'700'000'000'250),
                        .kycLevel = 2,
                        .trustRating = {.score = 7, .positiveSignals = 3, .negativeSignals = 1},
                        .createdAt = from_unix_ms(0)};
    const auto owner = user_json(user, Audience::Owner);
    EXPECT_EQ(owner.at("email"), "ann@example.com");
    EXPECT_EQ(owner.at("displayName"), "Ann");
    EXPECT_TRUE(owner.at("avatar").is_null());
    EXPECT_TRUE(owner.at("bio").is_null());
    EXPECT_EQ(owner.at("lastSeen"), "2023-11-14T22:13:20.250Z");
    EXPECT_EQ(owner.at("createdAt"), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(owner.at("kycLevel"), 2);
    EXPECT_EQ(owner.at("trustRating"),
              json::parse(R"({"score":7,"positiveSignals":3,"negativeSignals":1})"));

    const auto shown = user_json(user, Audience::Public);
    // The public view drops email but keeps the other fields.
    EXPECT_FALSE(shown.contains("email"));
    EXPECT_EQ(shown.at("username"), "ann");
}

TEST(AuthJsonTest, RefreshTokenGoesToTheBodyOnlyForNativeRuntimes) {
    const TokenPair tokens{.token = "access",
                           .refreshToken = "refresh",
                           .accessExpiresAt = from_unix_ms(0),
                           .refreshExpiresAt = from_unix_ms(3'600'000)};
    // Only the exact native mode text selects body delivery; no header or any other value means
    // cookie.
    EXPECT_EQ(refresh_delivery("native-token"), RefreshDelivery::Body);
    EXPECT_EQ(refresh_delivery(std::nullopt), RefreshDelivery::Cookie);
    EXPECT_EQ(refresh_delivery("web"), RefreshDelivery::Cookie);

    const SessionReply session{.user = {.id = "u1", .username = "ann"}, .tokens = tokens};
    const auto native = to_json(session, RefreshDelivery::Body).as_object();
    EXPECT_EQ(native.at("id"), "u1");
    EXPECT_EQ(native.at("token"), "access");
    EXPECT_EQ(native.at("refreshToken"), "refresh");
    const auto browser = to_json(session, RefreshDelivery::Cookie).as_object();
    EXPECT_EQ(browser.at("token"), "access");
    EXPECT_FALSE(browser.contains("refreshToken"));

    // Expiry at 3,600,000 ms with now at 0 gives Max-Age=3600. Secure is present only because true
    // was passed.
    EXPECT_EQ(refresh_cookie(tokens, from_unix_ms(0), true),
              "zelta_refresh=refresh; Path=/api/auth; HttpOnly; SameSite=Strict; Secure; "
              "Max-Age=3600");
    EXPECT_EQ(cleared_refresh_cookie(false),
              "zelta_refresh=; Path=/api/auth; HttpOnly; SameSite=Strict; Max-Age=0");
}

}  // namespace
}  // namespace zelta::auth
