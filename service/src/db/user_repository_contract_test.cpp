/*
 * Contract tests for UserRepository, run once per backend from store_backends() on a fresh,
 * migrated Store per test. They pin down what insert fills in, how handles compare (ASCII letters
 * without regard to case, every other byte exactly, NUL included), how search filters, orders and
 * pages, the set, clear or leave rule of ProfileChanges, false answers for unknown ids, per-user
 * presence versions, and removal taking sessions and tokens with the user. Table-driven tests loop
 * over named cases under SCOPED_TRACE so a failure names its case; the cases of one test share one
 * store, so users added by earlier cases are still there for later ones.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/session_repository.h"
#include "db/store_backends.h"
#include "db/user_repository.h"

namespace zelta::db {
namespace {

// Every timestamp is a millisecond offset from contract_time's fixed instant; at(0) is the
// creation time add_user gives each user.
TimePoint at(std::int64_t ms) { return contract_time(ms); }

// The value of a ProfileChanges field that clears it.
const std::optional<std::string> kClear = std::nullopt;

class UserRepositoryContract : public StoreContractTest {
protected:
    UserRepository& users() { return store().users(); }

    // Each user's password hash is "hash-" followed by its id, which the credential checks below
    // rely on. A failed ASSERT here ends only this helper, not the calling test.
    void add_user(const std::string& id, const std::string& email, const std::string& username,
                  std::optional<std::string> displayName = std::nullopt) {
        auto inserted = users().insert({.id = id,
                                        .email = email,
                                        .username = username,
                                        .passwordHash = "hash-" + id,
                                        .displayName = std::move(displayName),
                                        .createdAt = at(0)});
        ASSERT_TRUE(inserted.ok()) << id << ": " << inserted.error().detail;
    }

    // Reports a missing user as a failure without aborting and returns a default record, so the
    // caller's field checks still run and fail.
    UserRecord user(const std::string& id) {
        auto found = users().find_by_id(id);
        EXPECT_TRUE(found.ok()) << found.error().detail;
        EXPECT_TRUE(found.value().has_value()) << id;
        return found.value().value_or(UserRecord{});
    }

    // For places where absence is the expected outcome, which user() would report as a failure.
    bool exists(const std::string& id) { return users().find_by_id(id).value().has_value(); }
};

// Shows what insert fills in by itself: role "user", status "offline", kycLevel 1, zero trust
// ratings, biometrics off, updatedAt equal to createdAt, and the e-mail kept exactly as typed.
TEST_P(UserRepositoryContract, InsertedUserReadsBackAsGivenWithDefaults) {
    ASSERT_TRUE(users()
                    .insert({.id = "u1",
                             .email = "Mixed.Case@Example.com",
                             .username = "MixedCase",
                             .passwordHash = "$argon2id$v=19$abc",
                             .displayName = "Mixed Case",
                             .createdAt = at(1'234)})
                    .ok());
    const auto stored = user("u1");
    EXPECT_EQ(stored.id, "u1");
    EXPECT_EQ(stored.email, "Mixed.Case@Example.com");  // kept as typed, not folded
    EXPECT_EQ(stored.username, "MixedCase");
    EXPECT_EQ(stored.displayName, "Mixed Case");
    EXPECT_EQ(stored.avatar, std::nullopt);
    EXPECT_EQ(stored.bio, std::nullopt);
    EXPECT_EQ(stored.location, std::nullopt);
    EXPECT_EQ(stored.website, std::nullopt);
    EXPECT_EQ(stored.role, "user");
    EXPECT_EQ(stored.status, "offline");
    EXPECT_EQ(stored.lastSeen, std::nullopt);
    EXPECT_EQ(stored.kycLevel, 1);
    EXPECT_EQ(stored.trustRating.score, 0);
    EXPECT_EQ(stored.trustRating.positiveSignals, 0);
    EXPECT_EQ(stored.trustRating.negativeSignals, 0);
    EXPECT_FALSE(stored.biometricEnabled);
    EXPECT_EQ(stored.createdAt, at(1'234));
    EXPECT_EQ(stored.updatedAt, at(1'234));

    // UserRecord carries no password hash, so find_credentials is the only way to read the stored
    // one back.
    const auto credentials = users().find_credentials(LoginField::Username, "MixedCase");
    ASSERT_TRUE(credentials.ok() && credentials.value().has_value());
    EXPECT_EQ(credentials.value()->userId, "u1");
    EXPECT_EQ(credentials.value()->passwordHash, "$argon2id$v=19$abc");

    // An unknown id is a successful lookup with no value, not an error.
    EXPECT_EQ(users().find_by_id("nobody").value(), std::nullopt);
}

// One probe of the unique handles: whether it names the stored user through every lookup.
struct HandleCase {
    const char* name;
    LoginField field;
    std::string login;
    std::optional<std::string> userId;  // nullopt: no user has it
};

// Each probe goes through every lookup that takes a handle, and all of them must agree. Émile's
// handles show that only ASCII letters fold: É and é are different bytes, so "ÉMILE" finds the
// user (only MILE changed case) while "émile" does not, and likewise for the e-mail.
TEST_P(UserRepositoryContract, HandlesCompareWithoutRegardToAsciiCaseOnly) {
    add_user("alice", "alice@example.com", "Alice");
    add_user("emile", "émile@example.com", "Émile");

    const HandleCase cases[] = {
        {"email as stored", LoginField::Email, "alice@example.com", "alice"},
        {"email in capitals", LoginField::Email, "ALICE@EXAMPLE.COM", "alice"},
        {"email in mixed case", LoginField::Email, "aLiCe@ExAmPlE.cOm", "alice"},
        {"email prefix", LoginField::Email, "alice@example", std::nullopt},
        {"email with a trailing space", LoginField::Email, "alice@example.com ", std::nullopt},
        {"username as stored", LoginField::Username, "Alice", "alice"},
        {"username in lower case", LoginField::Username, "alice", "alice"},
        {"username in capitals", LoginField::Username, "ALICE", "alice"},
        {"username prefix", LoginField::Username, "Alic", std::nullopt},
        {"username is no email", LoginField::Email, "Alice", std::nullopt},
        {"email is no username", LoginField::Username, "alice@example.com", std::nullopt},
        {"non-ascii username as stored", LoginField::Username, "Émile", "emile"},
        {"non-ascii username, its ascii letters in capitals", LoginField::Username, "ÉMILE",
         "emile"},
        {"non-ascii username, its non-ascii letter in lower case", LoginField::Username, "émile",
         std::nullopt},
        {"non-ascii email, its ascii letters in capitals", LoginField::Email, "éMILE@EXAMPLE.COM",
         "emile"},
        {"non-ascii email, its non-ascii letter in capitals", LoginField::Email,
         "Émile@example.com", std::nullopt},
        // Compared whole: what follows a NUL byte counts, as everything else does.
        {"email, then a NUL byte and more", LoginField::Email,
         std::string("alice@example.com\0x", 19), std::nullopt},
        {"username, then a NUL byte", LoginField::Username, std::string("Alice\0", 6),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A handle is taken exactly when it names the expected user, so the taken check and
        // find_credentials must agree on every case.
        const bool taken = c.field == LoginField::Email ? users().email_taken(c.login).value()
                                                        : users().username_taken(c.login).value();
        EXPECT_EQ(taken, c.userId.has_value());

        const auto credentials = users().find_credentials(c.field, c.login);
        ASSERT_TRUE(credentials.ok()) << credentials.error().detail;
        EXPECT_EQ(credentials.value().has_value(), c.userId.has_value());
        // Compared only when both sides have a user; a mismatch in presence was already reported
        // just above.
        if (credentials.value() && c.userId) {
            EXPECT_EQ(credentials.value()->userId, *c.userId);
            EXPECT_EQ(credentials.value()->passwordHash, "hash-" + *c.userId);
        }

        // find_by_username has no e-mail counterpart, so e-mail probes end after find_credentials.
        if (c.field == LoginField::Username) {
            const auto found = users().find_by_username(c.login);
            ASSERT_TRUE(found.ok()) << found.error().detail;
            // Mapping the record to its id lets one comparison catch both a wrong absence and the
            // wrong user.
            EXPECT_EQ(found.value() ? std::optional(found.value()->id) : std::nullopt, c.userId);
        }
    }
}

struct InsertCase {
    const char* name;
    NewUser user;
    bool accepted;
};

// Here emile is stored with a lower-case é, the reverse of the test before, so "Émile" is a new
// handle and accepted while "éMILE" folds onto "émile" and is refused. Cases run in order on one
// store, so each accepted newcomer stays for the cases after it.
TEST_P(UserRepositoryContract, InsertRefusesAHandleTakenInAnotherAsciiCase) {
    add_user("alice", "alice@example.com", "Alice");
    add_user("emile", "émile@example.com", "émile");

    const InsertCase cases[] = {
        {"same email in capitals",
         {.id = "n1", .email = "ALICE@example.com", .username = "n1"},
         false},
        {"same username in other case",
         {.id = "n2", .email = "n2@example.com", .username = "aLICE"},
         false},
        {"same id", {.id = "alice", .email = "n3@example.com", .username = "n3"}, false},
        {"non-ascii username with its non-ascii letter in capitals",
         {.id = "n4", .email = "n4@example.com", .username = "Émile"},
         true},
        {"non-ascii email with its non-ascii letter in capitals",
         {.id = "n5", .email = "Émile@example.com", .username = "n5"},
         true},
        {"non-ascii username with its ascii letters in capitals",
         {.id = "n6", .email = "n6@example.com", .username = "éMILE"},
         false},
        {"fresh handles", {.id = "n7", .email = "n7@example.com", .username = "n7"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy lets the hash and creation time, which no case varies, be filled in once for all.
        NewUser user = c.user;
        user.passwordHash = "x";
        user.createdAt = at(1);
        const auto inserted = users().insert(user);
        if (c.accepted) {
            ASSERT_TRUE(inserted.ok()) << inserted.error().detail;
            // Accepted handles read back exactly as given, not folded to another case.
            EXPECT_EQ(this->user(user.id).username, user.username);
            EXPECT_EQ(this->user(user.id).email, user.email);
        } else {
            // A collision on id, e-mail or user name is an error with ErrorCode::Conflict, not a
            // false answer.
            ASSERT_FALSE(inserted.ok());
            EXPECT_EQ(inserted.error().code, ErrorCode::Conflict) << inserted.error().detail;
            // In the same-id case the lookup would find alice herself, so only a refused
            // newcomer's id is checked for absence.
            if (user.id != "alice") {
                EXPECT_FALSE(exists(user.id));
            }
        }
    }
    // A refused insert changed nothing about the user it collided with.
    EXPECT_EQ(user("alice").email, "alice@example.com");
    EXPECT_EQ(user("alice").username, "Alice");
}

struct SearchCase {
    const char* name;
    UserSearch query;
    std::vector<std::string> usernames;
};

// Seven users give search a fixed order to check. Their display names hold %, underscore and
// backslash, characters that wildcard patterns often treat specially, to show that search text is
// matched as plain text.
TEST_P(UserRepositoryContract, SearchMatchesNamesAnywhereAndEmailsWholeOrderedByUsername) {
    add_user("a", "alice@example.com", "alice", "Alice Liddell");
    add_user("b", "bob@example.com", "Bob", "Bobby Tables");
    add_user("c", "carol@mail.test", "carol_1");
    add_user("d", "dave@example.com", "dave", "100% Dave");
    add_user("e", "emile@example.com", "Émile", "Émile Zola");
    add_user("x", "xavier@example.com", "Xavier", "back\\slash");
    add_user("z", "zed@example.com", "zed");

    // User names compare as the uniqueness rule does: ASCII letters without regard to case, any
    // other character by its UTF-8 bytes, so "Émile" comes after "zed".
    const std::vector<std::string> everyone = {"alice",  "Bob", "carol_1", "dave",
                                               "Xavier", "zed", "Émile"};
    // Exclusion filters before paging, so excluding alice with a limit of 2 yields Bob and
    // carol_1; limit 5 at offset 5 of seven names leaves the last two. "a" matches six names, all
    // but zed, and "bob" matches Bob by user name and by display name yet lists him once. An
    // e-mail matches only whole, so "mail.test" and "@example.com" find no one, and the excluded
    // user stays excluded even when named by e-mail.
    const SearchCase cases[] = {
        {"empty text lists everyone", {}, everyone},
        {"exclusion",
         {.excludeUserId = "b"},
         {"alice", "carol_1", "dave", "Xavier", "zed", "Émile"}},
        {"excluding an unknown id", {.excludeUserId = "nobody"}, everyone},
        {"limit", {.limit = 2}, {"alice", "Bob"}},
        {"limit and offset", {.limit = 2, .offset = 2}, {"carol_1", "dave"}},
        {"last partial page", {.limit = 5, .offset = 5}, {"zed", "Émile"}},
        {"offset past the end", {.limit = 5, .offset = 7}, {}},
        {"exclusion comes before the limit",
         {.excludeUserId = "a", .limit = 2},
         {"Bob", "carol_1"}},
        {"part of a user name", {.text = "aro"}, {"carol_1"}},
        {"part of a display name", {.text = "Liddell"}, {"alice"}},
        {"ascii letters in another case", {.text = "LIDDELL"}, {"alice"}},
        {"shared by several",
         {.text = "a"},
         {"alice", "Bob", "carol_1", "dave", "Xavier", "Émile"}},
        {"user name and display name both match, listed once", {.text = "bob"}, {"Bob"}},
        {"non-ascii letter in its own case", {.text = "Ém"}, {"Émile"}},
        {"non-ascii letter in another case", {.text = "ém"}, {}},
        {"whole email", {.text = "carol@mail.test"}, {"carol_1"}},
        {"whole email in capitals", {.text = "CAROL@MAIL.TEST"}, {"carol_1"}},
        {"part of an email", {.text = "mail.test"}, {}},
        {"email domain", {.text = "@example.com"}, {}},
        {"email of the excluded user", {.text = "alice@example.com", .excludeUserId = "a"}, {}},
        {"percent sign taken literally", {.text = "%"}, {"dave"}},
        {"underscore taken literally", {.text = "_"}, {"carol_1"}},
        {"underscore inside text", {.text = "l_1"}, {"carol_1"}},
        {"backslash taken literally", {.text = "\\"}, {"Xavier"}},
        {"no match", {.text = "nobody"}, {}},
    };
    // Only user names are compared, in the order search returned them, so ordering is checked
    // along with membership.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = users().search(c.query);
        ASSERT_TRUE(found.ok()) << found.error().detail;
        std::vector<std::string> usernames;
        for (const auto& user : found.value()) {
            usernames.push_back(user.username);
        }
        EXPECT_EQ(usernames, c.usernames);
    }
}

struct ProfileCase {
    const char* name;
    ProfileChanges changes;
    // displayName, avatar, bio, location, website afterwards
    std::optional<std::string> expected[5];
};

// Each case starts from a fresh user whose five fields were all set by one update at at(10), then
// applies its own changes at at(20). An absent field is left as it is, kClear (a present nullopt)
// clears it, and an empty string is stored as a value, not taken as a clear.
TEST_P(UserRepositoryContract, ProfileChangesSetClearOrLeaveEachField) {
    const ProfileChanges everything{.displayName = "old name",
                                    .avatar = "old avatar",
                                    .bio = "old bio",
                                    .location = "old location",
                                    .website = "old website"};
    const ProfileCase cases[] = {
        {"nothing named", {}, {"old name", "old avatar", "old bio", "old location", "old website"}},
        {"one value",
         {.displayName = "new name"},
         {"new name", "old avatar", "old bio", "old location", "old website"}},
        {"one cleared",
         {.bio = kClear},
         {"old name", "old avatar", std::nullopt, "old location", "old website"}},
        {"set, clear and leave together",
         {.avatar = "new avatar", .website = kClear},
         {"old name", "new avatar", "old bio", "old location", std::nullopt}},
        {"empty text is a value, not a clear",
         {.location = ""},
         {"old name", "old avatar", "old bio", "", "old website"}},
        {"everything cleared",
         {.displayName = kClear,
          .avatar = kClear,
          .bio = kClear,
          .location = kClear,
          .website = kClear},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ids u1, u2 and so on give each case its own user, so no case sees another's changes.
        const std::string id = "u" + std::to_string(++n);
        add_user(id, id + "@example.com", id);
        ASSERT_TRUE(users().update_profile(id, everything, at(10)).value());
        const auto changed = users().update_profile(id, c.changes, at(20));
        ASSERT_TRUE(changed.ok()) << changed.error().detail;
        EXPECT_TRUE(changed.value());

        const auto after = user(id);
        EXPECT_EQ(after.displayName, c.expected[0]);
        EXPECT_EQ(after.avatar, c.expected[1]);
        EXPECT_EQ(after.bio, c.expected[2]);
        EXPECT_EQ(after.location, c.expected[3]);
        EXPECT_EQ(after.website, c.expected[4]);
        // createdAt stays at add_user's at(0) while updatedAt follows the last update, even the
        // one that named no field.
        EXPECT_EQ(after.createdAt, at(0));
        EXPECT_EQ(after.updatedAt, at(20));
    }
}

struct UnknownIdCase {
    const char* name;
    std::function<Result<bool>(UserRepository&)> call;
};

// Every mutator is called with an id that differs from u1 only in ASCII case or by a trailing NUL
// byte. Each must succeed and answer false, showing that ids, unlike handles, are compared
// exactly.
TEST_P(UserRepositoryContract, ChangesToAnUnknownUserAnswerFalseAndTouchNoOne) {
    add_user("u1", "u1@example.com", "u1", "Name");
    const UnknownIdCase cases[] = {
        {"update_profile",
         [](UserRepository& r) {
             return r.update_profile("U1", {.displayName = "changed"}, at(5));
         }},
        {"set_password_hash",
         [](UserRepository& r) { return r.set_password_hash("U1", "y", at(5)); }},
        {"set_biometric_enabled",
         [](UserRepository& r) { return r.set_biometric_enabled("U1", true, at(5)); }},
        {"set_presence",
         [](UserRepository& r) { return r.set_presence("U1", "online", at(5), 1); }},
        {"remove", [](UserRepository& r) { return r.remove("U1"); }},
        {"set_password_hash, the id then a NUL byte",
         [](UserRepository& r) { return r.set_password_hash(std::string("u1\0", 3), "y", at(5)); }},
        {"remove, the id then a NUL byte",
         [](UserRepository& r) { return r.remove(std::string("u1\0", 3)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = c.call(users());
        ASSERT_TRUE(answer.ok()) << answer.error().detail;
        // Success with false: an unknown id is not an error.
        EXPECT_FALSE(answer.value());
    }
    // Ids are compared exactly: "U1" and "u1\0" named no one, and u1 is as it was.
    const auto u1 = user("u1");
    EXPECT_EQ(u1.displayName, "Name");
    EXPECT_EQ(u1.status, "offline");
    EXPECT_FALSE(u1.biometricEnabled);
    // updatedAt still at at(0) shows that none of the calls stamped u1.
    EXPECT_EQ(u1.updatedAt, at(0));
    EXPECT_EQ(users().find_credentials(LoginField::Username, "u1").value()->passwordHash,
              "hash-u1");
}

TEST_P(UserRepositoryContract, PasswordHashAndBiometricSettingStickAndStampTheUpdate) {
    add_user("u1", "u1@example.com", "u1");
    add_user("u2", "u2@example.com", "u2");

    EXPECT_TRUE(users().set_password_hash("u1", "new-hash", at(30)).value());
    EXPECT_EQ(users().find_credentials(LoginField::Email, "U1@example.com").value()->passwordHash,
              "new-hash");
    EXPECT_EQ(user("u1").updatedAt, at(30));

    EXPECT_TRUE(users().set_biometric_enabled("u1", true, at(40)).value());
    EXPECT_TRUE(user("u1").biometricEnabled);
    EXPECT_EQ(user("u1").updatedAt, at(40));
    EXPECT_TRUE(users().set_biometric_enabled("u1", false, at(50)).value());
    EXPECT_FALSE(user("u1").biometricEnabled);

    // The other user is untouched.
    EXPECT_EQ(users().find_credentials(LoginField::Email, "u2@example.com").value()->passwordHash,
              "hash-u2");
    EXPECT_FALSE(user("u2").biometricEnabled);
    EXPECT_EQ(user("u2").updatedAt, at(0));
}

// set_presence stores status and lastSeen but, unlike the profile setters, leaves updatedAt alone.
// set_everyone_offline changes only status, keeps each lastSeen, and leaves a user never seen with
// none.
TEST_P(UserRepositoryContract, PresenceIsSetPerUserAndEveryoneGoesOfflineKeepingLastSeen) {
    add_user("u1", "u1@example.com", "u1");
    add_user("u2", "u2@example.com", "u2");
    add_user("u3", "u3@example.com", "u3");

    EXPECT_TRUE(users().set_presence("u1", "online", at(100), 1).value());
    EXPECT_TRUE(users().set_presence("u2", "online", at(200), 1).value());
    // Version 2 is newer than u2's stored 1, so this offline replaces the online.
    EXPECT_TRUE(users().set_presence("u2", "offline", at(300), 2).value());
    EXPECT_EQ(user("u1").status, "online");
    EXPECT_EQ(user("u1").lastSeen, at(100));
    EXPECT_EQ(user("u2").status, "offline");
    EXPECT_EQ(user("u2").lastSeen, at(300));
    EXPECT_EQ(user("u3").lastSeen, std::nullopt);
    // Presence is not a profile change.
    EXPECT_EQ(user("u1").updatedAt, at(0));

    ASSERT_TRUE(users().set_everyone_offline().ok());
    for (const std::string id : {"u1", "u2", "u3"}) {
        EXPECT_EQ(user(id).status, "offline") << id;
    }
    EXPECT_EQ(user("u1").lastSeen, at(100));
    EXPECT_EQ(user("u2").lastSeen, at(300));
    EXPECT_EQ(user("u3").lastSeen, std::nullopt);
    EXPECT_EQ(user("u1").updatedAt, at(0));

    // Nothing is online: a second call changes nothing and still succeeds.
    ASSERT_TRUE(users().set_everyone_offline().ok());
    // A second call still succeeds even though no user was online to change.
    EXPECT_EQ(user("u1").status, "offline");
}

// Steps run in order against u1, and the loop tracks the status and lastSeen of the last stored
// step, which every read must show. Trace: version 5 is stored; 4 and a repeated 5 are refused; 7
// is stored; 6 is refused; a very large version is stored, so versions need not be small counters.
// A refused step still succeeds, answering false.
TEST_P(UserRepositoryContract, APresenceChangeOlderThanTheStoredOneIsNotStored) {
    add_user("u1", "u1@example.com", "u1");
    add_user("u2", "u2@example.com", "u2");
    // Versions are each user's own: u2's larger one does not hold u1's back.
    ASSERT_TRUE(users().set_presence("u2", "online", at(10), 900).value());
    const struct {
        const char* step;
        const char* status;
        int lastSeen;
        std::int64_t version;
        bool stored;
    } steps[] = {
        {"the first change", "online", 100, 5, true},
        {"an older one, arriving after it", "offline", 90, 4, false},
        {"the same version again", "offline", 110, 5, false},
        {"a newer one", "offline", 120, 7, true},
        {"an online older than that offline", "online", 115, 6, false},
        {"a version far ahead (a clock-based one)", "online", 130, 1'780'000'000'000'000, true},
    };
    // The first step is always stored, so these starting values are replaced before any read
    // compares them.
    const char* status = "offline";
    int lastSeen = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        const auto stored =
            users().set_presence("u1", step.status, at(step.lastSeen), step.version);
        ASSERT_TRUE(stored.ok()) << stored.error().detail;
        EXPECT_EQ(stored.value(), step.stored);
        if (step.stored) {
            status = step.status;
            lastSeen = step.lastSeen;
        }
        EXPECT_EQ(user("u1").status, status);
        EXPECT_EQ(user("u1").lastSeen, at(lastSeen));
    }
    // u2's version 900 was larger than any of u1's early ones, yet those were stored, because
    // versions are compared per user.
    EXPECT_EQ(user("u2").lastSeen, at(10));
}

// Two such hashes differ when their first or last byte does, which is all the test needs: 'a' or
// 'r' tells an access token from a refresh one, and the last byte names the session.
TokenHash token(unsigned char first, unsigned char last) {
    TokenHash hash{};
    hash.front() = first;
    hash.back() = last;
    return hash;
}

// u1 gets sessions s1 and s2, u2 gets s3, each with one access and one refresh token. Removing u1
// must drop only u1's tokens, let u2 reuse the session id s1 and its token hash, refuse new
// sessions for u1 with Conflict, and free u1's handles for a new user.
TEST_P(UserRepositoryContract, RemoveTakesTheUsersSessionsAndTokensAndFreesTheHandles) {
    add_user("u1", "u1@example.com", "u1");
    add_user("u2", "u2@example.com", "u2");
    auto& sessions = store().sessions();
    const struct {
        const char* session;
        const char* user;
        unsigned char tag;
    } issued[] = {{"s1", "u1", 1}, {"s2", "u1", 2}, {"s3", "u2", 3}};
    for (const auto& s : issued) {
        ASSERT_TRUE(
            sessions.create_session({.id = s.session, .userId = s.user, .createdAt = at(1)}).ok());
        const IssuedToken base{
            .sessionId = s.session, .issuedAt = at(1), .expiresAt = at(1'000'000)};
        IssuedToken access = base;
        access.hash = token('a', s.tag);
        IssuedToken refresh = base;
        refresh.hash = token('r', s.tag);
        ASSERT_TRUE(sessions.add_access_token(access).ok());
        ASSERT_TRUE(sessions.add_refresh_token(refresh).ok());
    }

    const auto removed = users().remove("u1");
    ASSERT_TRUE(removed.ok()) << removed.error().detail;
    EXPECT_TRUE(removed.value());
    EXPECT_FALSE(exists("u1"));
    // A second removal finds no one and answers false rather than failing.
    EXPECT_FALSE(users().remove("u1").value());

    for (const unsigned char tag : {1, 2}) {
        EXPECT_EQ(sessions.find_access_token(token('a', tag)).value(), std::nullopt) << int(tag);
        EXPECT_EQ(sessions.find_refresh_token(token('r', tag)).value(), std::nullopt) << int(tag);
    }
    EXPECT_EQ(sessions.find_access_token(token('a', 3)).value()->userId, "u2");
    EXPECT_EQ(sessions.find_refresh_token(token('r', 3)).value()->userId, "u2");

    // The removed user's session ids and token hashes are gone, so they can be used again.
    ASSERT_TRUE(sessions.create_session({.id = "s1", .userId = "u2", .createdAt = at(2)}).ok());
    ASSERT_TRUE(
        sessions
            .add_access_token(
                {.hash = token('a', 1), .sessionId = "s1", .issuedAt = at(2), .expiresAt = at(3)})
            .ok());
    // A session can no longer be opened for the removed user.
    const auto orphan = sessions.create_session({.id = "s9", .userId = "u1", .createdAt = at(2)});
    ASSERT_FALSE(orphan.ok());
    EXPECT_EQ(orphan.error().code, ErrorCode::Conflict);

    // "U1" is the same handle as "u1" under ASCII folding; it is free only because the removal
    // released it.
    EXPECT_FALSE(users().email_taken("u1@example.com").value());
    EXPECT_FALSE(users().username_taken("U1").value());
    add_user("u1-again", "U1@example.com", "U1");
    EXPECT_EQ(users().find_credentials(LoginField::Username, "u1").value()->userId, "u1-again");
}

// PrintToStringParamName uses the PrintTo defined for StoreBackend, so each instance of the suite
// is named after its backend.
INSTANTIATE_TEST_SUITE_P(Store, UserRepositoryContract, testing::ValuesIn(store_backends()),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace zelta::db
