#pragma once

#include <optional>
#include <string>
#include <string_view>

// Addresses of images a user may store for others to see: avatars and image messages. They end up
// as image sources on other people's screens and on pages this service renders, so they are
// parsed as URLs rather than checked by their first characters.
namespace zelta::uploads {

// `address` normalised (lower-case scheme and host, percent-encoding and dot segments tidied)
// when it is an http or https URL with a host and no user name or password, or exactly the path
// of an image uploaded here ("/uploads/images/<name>", a name the upload route gives); nothing for
// anything else: other schemes, relative or protocol-relative references, blanks, quotes and
// control characters, queries or escapes in an upload path.
std::optional<std::string> normalise_image_address(std::string_view address);

}  // namespace zelta::uploads
