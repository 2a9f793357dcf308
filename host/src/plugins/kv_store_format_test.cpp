/*
 * Checks the JSON writer and value sealing. Parameterised layout cases compare the indented and
 * compact text with exact strings, then parse both back to the original value. Seal cases
 * round-trip values of each JSON kind. Separate tests show that sealed text differs between writes
 * and hides the value, and that it fails to open after any change of data key, key name or bytes.
 */
#include "plugins/kv_store_format.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <string>

namespace zelta::plugins {
namespace {

// Two different 32-byte data keys; the second serves the wrong-key case.
const QByteArray kKey(32, '\x5a');
const QByteArray kOtherKey(32, '\x5b');

struct LayoutCase {
    const char* name;
    QJsonValue value;
    const char* indented;
    const char* compact;
};

class JsonTextTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(JsonTextTest, WritesTwoSpaceIndentationAndCompactText) {
    const LayoutCase& c = GetParam();
    EXPECT_EQ(json_text(c.value, JsonLayout::Indented).toStdString(), c.indented);
    EXPECT_EQ(json_text(c.value, JsonLayout::Compact).toStdString(), c.compact);
}

TEST_P(JsonTextTest, ReadsBackAsTheSameValue) {
    const LayoutCase& c = GetParam();
    for (const JsonLayout layout : {JsonLayout::Indented, JsonLayout::Compact}) {
        // Wrapping in brackets lets QJsonDocument parse scalar cases such as BareString, which it
        // cannot read at the top level.
        const QByteArray wrapped = "[" + json_text(c.value, layout) + "]";
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << wrapped.toStdString();
        EXPECT_EQ(document.array().at(0), c.value);
    }
}

// Each case gives the expected indented and compact text, and its name labels the generated test.
// FlatObject is built with b before a but written with a first, because QJsonObject keeps keys
// sorted. Scalars shows non-ASCII letters written as raw UTF-8, not as escapes.
INSTANTIATE_TEST_SUITE_P(
    Values, JsonTextTest,
    ::testing::Values(
        LayoutCase{"EmptyObject", QJsonObject{}, "{}\n", "{}"},
        LayoutCase{"FlatObject", QJsonObject{{"b", 1}, {"a", "x y"}},
                   "{\n  \"a\": \"x y\",\n  \"b\": 1\n}\n", "{\"a\":\"x y\",\"b\":1}"},
        LayoutCase{"Nested",
                   QJsonObject{{"list", QJsonArray{1, QJsonObject{{"k", true}}, QJsonArray{}}},
                               {"obj", QJsonObject{{"inner", QJsonValue::Null}}}},
                   "{\n"
                   "  \"list\": [\n"
                   "    1,\n"
                   "    {\n"
                   "      \"k\": true\n"
                   "    },\n"
                   "    []\n"
                   "  ],\n"
                   "  \"obj\": {\n"
                   "    \"inner\": null\n"
                   "  }\n"
                   "}\n",
                   "{\"list\":[1,{\"k\":true},[]],\"obj\":{\"inner\":null}}"},
        // Line breaks and quotes inside strings are escaped, never laid out.
        LayoutCase{"StringWithLineBreaks",
                   QJsonObject{{"multi\nline key", "line 1\n  line \"2\"\t"}},
                   "{\n  \"multi\\nline key\": \"line 1\\n  line \\\"2\\\"\\t\"\n}\n",
                   "{\"multi\\nline key\":\"line 1\\n  line \\\"2\\\"\\t\"}"},
        LayoutCase{"Scalars", QJsonArray{"\u00e9t\u00e9", 2.5, -3, false},
                   "[\n  \"\u00e9t\u00e9\",\n  2.5,\n  -3,\n  false\n]\n",
                   "[\"\u00e9t\u00e9\",2.5,-3,false]"},
        LayoutCase{"BareString", QJsonValue("token"), "\"token\"\n", "\"token\""}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

struct SealCase {
    const char* name;
    QJsonValue value;
};

class SealTest : public ::testing::TestWithParam<SealCase> {};

// Sealing and opening under the same data key and key name must give back an equal value, and the
// sealed text must carry the prefix.
TEST_P(SealTest, OpensWithTheSameKeyAndKeyName) {
    const QJsonValue& value = GetParam().value;
    auto sealed = protect_value(kKey, "session", value);
    ASSERT_TRUE(sealed.ok()) << sealed.error().message;
    EXPECT_TRUE(sealed.value().startsWith(kProtectedValuePrefix));
    EXPECT_TRUE(is_protected_value(sealed.value()));
    auto opened = unprotect_value(kKey, "session", sealed.value());
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    EXPECT_EQ(opened.value(), value);
}

// EmptyString seals the two-byte text of a pair of quotes, and Null seals null, so even these
// leave at least one ciphertext byte to pass the size check.
INSTANTIATE_TEST_SUITE_P(
    Values, SealTest,
    ::testing::Values(SealCase{"String", "eyJhbGciOi.secret-token"}, SealCase{"EmptyString", ""},
                      SealCase{"Number", 42}, SealCase{"Null", QJsonValue::Null},
                      SealCase{"Object", QJsonObject{{"token", "t"}, {"exp", 1700000000}}},
                      SealCase{"Array", QJsonArray{"a", QJsonArray{1, 2}}}),
    [](const ::testing::TestParamInfo<SealCase>& info) { return std::string(info.param.name); });

// The sealed text is prefix plus base64, so the token's own characters must not appear in it.
TEST(SealTest, SealedTextHidesTheValueAndNeverRepeats) {
    const QString token = "super-secret-refresh-token";
    auto first = protect_value(kKey, "refresh", token);
    auto second = protect_value(kKey, "refresh", token);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_FALSE(first.value().contains(token));
    // A fresh nonce per write: equal values must not give equal text.
    EXPECT_NE(first.value(), second.value());
}

// Re-encodes a sealed value after `change` altered its raw bytes.
QString alter_sealed(const QString& sealed, const std::function<void(QByteArray&)>& change) {
    // Decodes the payload past the prefix and lets change edit the nonce | ciphertext | tag bytes.
    // It then re-encodes them under the same prefix, so only the payload differs.
    const qsizetype prefix = QString(kProtectedValuePrefix).size();
    QByteArray raw = QByteArray::fromBase64(sealed.mid(prefix).toLatin1());
    change(raw);
    return QString(kProtectedValuePrefix) + QString::fromLatin1(raw.toBase64());
}

TEST(SealTest, RefusesEverythingButTheOriginal) {
    auto sealed = protect_value(kKey, "session", "token-value");
    ASSERT_TRUE(sealed.ok());
    const QString& good = sealed.value();
    const QString prefix(kProtectedValuePrefix);

    struct Case {
        const char* name;
        QByteArray key;
        QString keyName;
        QString text;
    };
    // For "token-value" the payload is 12 + 13 + 16 = 41 bytes. Index 0 lies in the nonce, 13 is
    // the second ciphertext byte, and the last byte is in the tag. truncate(28) leaves only nonce
    // and tag, and a 16-byte key fails the size check.
    const Case cases[] = {
        {"other data key", kOtherKey, "session", good},
        {"moved to another key name", kKey, "session2", good},
        {"flipped nonce bit", kKey, "session",
         alter_sealed(good, [](QByteArray& raw) { raw[0] = char(raw[0] ^ 0x01); })},
        {"flipped ciphertext bit", kKey, "session",
         alter_sealed(good, [](QByteArray& raw) { raw[13] = char(raw[13] ^ 0x80); })},
        {"flipped tag bit", kKey, "session",
         alter_sealed(good,
                      [](QByteArray& raw) { raw[raw.size() - 1] = char(raw.back() ^ 0x01); })},
        {"truncated", kKey, "session", alter_sealed(good, [](QByteArray& raw) { raw.chop(1); })},
        {"only a nonce and tag", kKey, "session",
         alter_sealed(good, [](QByteArray& raw) { raw.truncate(28); })},
        {"not base64", kKey, "session", prefix + "***not base64***"},
        {"empty payload", kKey, "session", prefix},
        {"short data key", kKey.left(16), "session", good},
    };
    // Every cause gives the same message, naming the key name used for the attempt.
    for (const Case& c : cases) {
        auto opened = unprotect_value(c.key, c.keyName, c.text);
        ASSERT_FALSE(opened.ok()) << c.name;
        EXPECT_EQ(opened.error().message,
                  "failed to decrypt store value " + c.keyName.toStdString())
            << c.name;
    }
}

// Only a string that starts with the prefix counts. The prefix later in a string, an object or a
// number does not, and the payload is not checked here, so "AAAA" passes.
TEST(SealTest, OnlyPrefixedStringsCountAsSealed) {
    EXPECT_FALSE(is_protected_value("plain token"));
    EXPECT_FALSE(is_protected_value(QJsonObject{{"a", 1}}));
    EXPECT_FALSE(is_protected_value(7));
    EXPECT_FALSE(is_protected_value(QString("x") + kProtectedValuePrefix));
    EXPECT_TRUE(is_protected_value(QString(kProtectedValuePrefix) + "AAAA"));
}

}  // namespace
}  // namespace zelta::plugins
