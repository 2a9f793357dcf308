#pragma once

// multipart/form-data bodies (RFC 7578), as browsers send file uploads.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace zelta::net {

struct FormPart {
    std::string name;                     // the form field
    std::optional<std::string> filename;  // present for file fields
    std::string contentType;              // as the client declared it; "text/plain" when absent
    std::string_view data;                // the part's bytes, inside the parsed body
};

// The boundary of a "multipart/form-data; boundary=..." Content-Type, quoted or not; nothing
// when the type is another or the boundary is missing or longer than 70 characters.
std::optional<std::string> multipart_boundary(std::string_view contentType);

// Splits `body` into its parts. The parts' data points into `body`, which must outlive them.
// 400 "Malformed multipart body" when the delimiters, the part headers or the closing delimiter
// are not where the format puts them.
[[nodiscard]] Result<std::vector<FormPart>> parse_multipart(std::string_view body,
                                                            std::string_view boundary);

}  // namespace zelta::net
