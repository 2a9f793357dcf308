/*
 * Parses JSON with Boost.JSON's basic_parser and a handler that builds values on a value_stack as
 * boost::json::parse does, except for numbers with a fraction or an exponent. The handler gathers
 * the text of each number, which may arrive over several on_number_part calls, re-reads doubles
 * with std::from_chars and refuses any result that is not finite. parse_json feeds the whole text
 * in one write_some call and rejects anything left over after the document.
 */
#include "common/json_parse.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/error.hpp>
#include <boost/json/value_stack.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace zelta {
namespace {

namespace json = boost::json;
using boost::system::error_code;

// Builds the value on a value_stack as Boost's own parser does; only doubles differ.
struct PreciseHandler {
    // The size limits basic_parser checks against, set to the most that json::object, array and
    // string can hold.
    static constexpr std::size_t max_object_size = json::object::max_size();
    static constexpr std::size_t max_array_size = json::array::max_size();
    static constexpr std::size_t max_key_size = json::string::max_size();
    static constexpr std::size_t max_string_size = json::string::max_size();

    json::value_stack stack;
    // Cleared after every number, integer or not, so no text carries over into the next number.
    std::string number;  // the text of a number that arrives in parts

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }
    bool on_object_begin(error_code&) { return true; }
    bool on_object_end(std::size_t n, error_code&) {
        stack.push_object(n);
        return true;
    }
    bool on_array_begin(error_code&) { return true; }
    bool on_array_end(std::size_t n, error_code&) {
        stack.push_array(n);
        return true;
    }
    bool on_key_part(json::string_view s, std::size_t, error_code&) {
        stack.push_chars(s);
        return true;
    }
    bool on_key(json::string_view s, std::size_t, error_code&) {
        stack.push_key(s);
        return true;
    }
    bool on_string_part(json::string_view s, std::size_t, error_code&) {
        stack.push_chars(s);
        return true;
    }
    bool on_string(json::string_view s, std::size_t, error_code&) {
        stack.push_string(s);
        return true;
    }
    bool on_number_part(json::string_view s, error_code&) {
        number.append(s.data(), s.size());
        return true;
    }
    // Integers keep the parser's own value; only the gathered text is dropped.
    bool on_int64(std::int64_t i, json::string_view, error_code&) {
        number.clear();
        stack.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, json::string_view, error_code&) {
        number.clear();
        stack.push_uint64(u);
        return true;
    }
    bool on_double(double d, json::string_view s, error_code& ec) {
        // s holds the last piece; appended to any earlier parts it completes the number's text.
        number.append(s.data(), s.size());
        double precise = 0;
        const auto* end = number.data() + number.size();
        const auto [ptr, errc] = std::from_chars(number.data(), end, precise);
        // Out of range keeps what the parser made of it: zero for a tiny number, an infinity for
        // a huge one, which is refused, since no JSON text can carry it on.
        const double value = errc == std::errc{} && ptr == end ? precise : d;
        number.clear();
        if (!std::isfinite(value)) {
            ec = json::error::exponent_overflow;
            return false;
        }
        stack.push_double(value);
        return true;
    }
    bool on_bool(bool b, error_code&) {
        stack.push_bool(b);
        return true;
    }
    bool on_null(error_code&) {
        stack.push_null();
        return true;
    }
    // With the default parse_options comments are not allowed, so the parser fails before calling
    // these.
    bool on_comment_part(json::string_view, error_code&) { return true; }
    bool on_comment(json::string_view, error_code&) { return true; }
};

}  // namespace

json::value parse_json(std::string_view text, error_code& ec) {
    // Default options: no comments, no trailing commas, at most 32 levels deep.
    json::basic_parser<PreciseHandler> parser{json::parse_options{}};
    // The stack must be reset before the first push; the default argument uses the default memory
    // resource.
    parser.handler().stack.reset();
    // more = false says the text is complete, so an unterminated document is an error rather than
    // a wait for more input.
    const auto used = parser.write_some(false, text.data(), text.size(), ec);
    if (ec) {
        return nullptr;
    }
    // write_some stops after one document; leftover bytes, like the second "{}" in "{}{}", are
    // extra data.
    if (used < text.size()) {
        ec = json::error::extra_data;
        return nullptr;
    }
    return parser.handler().stack.release();
}

}  // namespace zelta
