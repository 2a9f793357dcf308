#include "handlers/uploads/image_address.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "handlers/uploads/image_store.h"

namespace zelta::uploads {

namespace {

constexpr std::string_view kUploadedImages = "/uploads/images/";
constexpr std::size_t kMaxAddressBytes = 2048;

// An upload path is taken only in the one form the upload route answers: no query, fragment,
// escapes or extra segments, so that it names a file in the images folder and nothing else.
std::optional<std::string> uploaded_image_path(std::string_view address) {
    if (!address.starts_with(kUploadedImages) ||
        !ImageStore::valid_name(address.substr(kUploadedImages.size()))) {
        return std::nullopt;
    }
    return std::string(address);
}

std::optional<std::string> web_address(std::string_view address) {
    auto parsed = boost::urls::parse_uri(address);
    if (!parsed) {
        return std::nullopt;
    }
    boost::urls::url url = *parsed;
    url.normalize();
    const auto scheme = url.scheme_id();
    if (scheme != boost::urls::scheme::http && scheme != boost::urls::scheme::https) {
        return std::nullopt;
    }
    if (url.has_userinfo() || url.encoded_host().empty()) {
        return std::nullopt;
    }
    // The parser lets a port through that is empty or not a number ("host:http"); no browser
    // would load it.
    if (url.has_port() && (url.port().empty() || url.port_number() == 0)) {
        return std::nullopt;
    }
    // A quote is legal in a URL path or query, yet it is what closes an HTML attribute; such an
    // address is refused rather than stored for a page to get wrong.
    const std::string normalised(url.buffer());
    if (normalised.find_first_of("'\"") != std::string::npos) {
        return std::nullopt;
    }
    return normalised;
}

}  // namespace

std::optional<std::string> normalise_image_address(std::string_view address) {
    if (address.empty() || address.size() > kMaxAddressBytes) {
        return std::nullopt;
    }
    if (address.front() == '/') {
        return uploaded_image_path(address);
    }
    return web_address(address);
}

}  // namespace zelta::uploads
