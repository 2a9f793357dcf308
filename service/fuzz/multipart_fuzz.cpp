// An upload as a client sends it: the Content-Type header (the input's first line),
// then the body. The parts found must lie inside the body, and none may run over a
// delimiter, or one part would swallow the next.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "fuzz_support.h"
#include "net/multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zelta::fuzz::require;
    zelta::fuzz::Input input(data, size);
    const auto contentType = input.until('\n');
    const auto body = input.rest();

    const auto boundary = zelta::net::multipart_boundary(contentType);
    if (!boundary) {
        return 0;
    }
    require(!boundary->empty() && boundary->size() <= 70, "a boundary has 1 to 70 characters");
    const auto parts = zelta::net::parse_multipart(body, *boundary);
    if (!parts) {
        require(parts.error().code == zelta::ErrorCode::BadRequest,
                "a refused body is the client's fault");
        return 0;
    }
    const std::string separator = "\r\n--" + *boundary;
    const std::less_equal<const char*> notAfter;
    for (const auto& part : parts.value()) {
        require(notAfter(body.data(), part.data.data()) &&
                    notAfter(part.data.data() + part.data.size(), body.data() + body.size()),
                "a part's data lies inside the body");
        require(part.data.find(separator) == std::string_view::npos,
                "a part's data holds no delimiter");
    }
    return 0;
}
