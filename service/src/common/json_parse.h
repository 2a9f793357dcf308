#pragma once

// JSON text to a value, like boost::json::parse, except that every number with a
// fraction or an exponent is read correctly rounded. Boost.JSON 1.81 reads some
// of them one unit in the last place off, so a number the service stores or
// relays would come out slightly changed; with this, encoding what was read
// gives back the number that was sent. A number too large for a double (1e400)
// is an error: Boost would read it as an infinity and write that out as
// "Infinity", which is not JSON, to everyone the value reaches.

#include <boost/json/value.hpp>
#include <boost/system/error_code.hpp>
#include <string_view>

namespace zelta {

// Parses one JSON document (surrounding whitespace allowed, nothing else after it; at
// most 32 levels deep, as boost::json::parse). On failure `ec` is set and the answer is null.
boost::json::value parse_json(std::string_view text, boost::system::error_code& ec);

}  // namespace zelta
