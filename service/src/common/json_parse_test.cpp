/*
 * Checks parse_json against its promises: numbers with a fraction or exponent read as the nearest
 * double and survive serializing and parsing again, everything else parses as boost::json::parse
 * does, and malformed or overflowing text sets the error and yields null.
 */
#include "common/json_parse.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <string>

namespace zelta {
namespace {

namespace json = boost::json;

// A parse error fails the current test, but the value is still returned so the caller's checks
// run.
json::value parse_ok(std::string_view text) {
    boost::system::error_code ec;
    auto value = parse_json(text, ec);
    EXPECT_FALSE(ec) << text << ": " << ec.message();
    return value;
}

// Numbers that must read as the nearest double and survive writing and reading again.
TEST(ParseJson, NumbersAreReadCorrectlyRoundedAndSurviveARoundTrip) {
    const struct {
        const char* name;
        std::string text;
        double expected;
    } rows[] = {
        {"56 digits (Boost 1.81 reads it one unit off)", std::string(56, '8'),
         8.8888888888888886e+55},
        {"its shortest form", "8.888888888888889E55", 8.8888888888888886e+55},
        {"a tenth", "0.1", 0.1},
        {"the classic sum", "0.30000000000000004", 0.30000000000000004},
        {"largest double", "1.7976931348623157e308", 1.7976931348623157e308},
        {"smallest subnormal", "5e-324", 5e-324},
        {"negative with exponent", "-2.5E-3", -2.5e-3},
        {"beyond uint64", "18446744073709551616", 18446744073709551616.0},
        {"too small for a double reads as zero", "1e-400", 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto first = parse_ok("[" + row.text + "]");
        // Integers beyond uint64 and numbers that underflow to zero must still come back as
        // doubles.
        ASSERT_TRUE(first.as_array()[0].is_double());
        EXPECT_EQ(first.as_array()[0].as_double(), row.expected);
        // Serializing and parsing again must give an equal value, so a relayed number arrives
        // unchanged.
        EXPECT_EQ(parse_ok(json::serialize(first)), first);
    }
}

TEST(ParseJson, EverythingButDoublesReadsAsBoostReadsIt) {
    for (const std::string_view text :
         {R"({"a":[1,-9223372036854775808,18446744073709551615,true,null,"x\u00e9"],"b":{}})",
          " \n[ {\"k\" : \"v\"} ] \t", R"("just a string")", "-0", "7"}) {
        SCOPED_TRACE(text);
        // Compared with Boost's own parser, covering the int64 minimum, the uint64 maximum,
        // escapes, surrounding whitespace and bare scalars.
        EXPECT_EQ(parse_ok(text), json::parse(text));
    }
}

TEST(ParseJson, MalformedTextIsAnErrorAndNull) {
    const struct {
        const char* name;
        std::string text;
    } rows[] = {
        {"empty", ""},
        {"trailing data", "[1] 2"},
        {"two documents", "{}{}"},
        {"unterminated", R"({"a":)"},
        {"bare word", "nope"},
        {"leading zero", "01"},
        {"33 levels deep", std::string(33, '[') + std::string(33, ']')},
        {"comment", "[1]// note"},
        {"too large for a double", "[1e400]"},
        {"too large, negative", R"({"x":-1e400})"},
        {"too large, long exponent", "888888e888"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        boost::system::error_code ec;
        const auto value = parse_json(row.text, ec);
        EXPECT_TRUE(ec);
        // The answer on failure is null, never a partly built value.
        EXPECT_TRUE(value.is_null());
    }
}

}  // namespace
}  // namespace zelta
