#include "handlers/uploads/image_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace zelta::uploads {
namespace {

constexpr std::string_view kUploaded = "/uploads/images/0123456789abcdef0123456789abcdef.png";

TEST(ImageAddressTest, AcceptsWebAddressesAndOwnUploadsNormalised) {
    const struct {
        const char* name;
        std::string address;
        std::string stored;
    } cases[] = {
        {"https address", "https://cdn.example.com/a.png", "https://cdn.example.com/a.png"},
        {"http with port and query", "http://example.com:8080/img?id=7&s=2",
         "http://example.com:8080/img?id=7&s=2"},
        {"scheme and host lower-cased", "HTTPS://CDN.Example.COM/A.png",
         "https://cdn.example.com/A.png"},
        {"dot segments removed", "https://example.com/a/../b/./c.png",
         "https://example.com/b/c.png"},
        {"escapes of unreserved letters decoded", "https://example.com/%7Euser/%61.png",
         "https://example.com/~user/a.png"},
        {"escape hex upper-cased", "https://example.com/a%3cb.png",
         "https://example.com/a%3Cb.png"},
        {"ip host", "http://127.0.0.1:8787/uploads/images/x.png",
         "http://127.0.0.1:8787/uploads/images/x.png"},
        {"ipv6 host", "http://[::1]/a.png", "http://[::1]/a.png"},
        {"own upload", std::string(kUploaded), std::string(kUploaded)},
        {"own upload, another format", "/uploads/images/ffffffffffffffffffffffffffffffff.webp",
         "/uploads/images/ffffffffffffffffffffffffffffffff.webp"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalise_image_address(c.address), std::optional<std::string>(c.stored))
            << c.name;
    }
}

TEST(ImageAddressTest, RefusesEverythingElse) {
    const struct {
        const char* name;
        std::string address;
    } cases[] = {
        {"quote breaking out of an attribute", "http://x/a.png\"onerror=\"alert(1)"},
        {"single quote", "https://x/a.png'onerror='alert(1)"},
        {"angle brackets", "https://x/<script>.png"},
        {"space", "https://cdn.example.com/a b.png"},
        {"tab", "https://cdn.example.com/a\tb.png"},
        {"newline", "https://cdn.example.com/a.png\nSet-Cookie: x"},
        {"nul", std::string("https://x/a.png\0b", 17)},
        {"backslash", "https://x\\@evil.com/a.png"},
        {"leading blank", " https://x/a.png"},
        {"non-ascii", "https://x/\xc3\xa9.png"},
        {"javascript", "javascript:alert(1)"},
        {"javascript in capitals", "JAVASCRIPT:alert(1)"},
        {"data", "data:image/png;base64,AAAA"},
        {"file", "file:///etc/passwd"},
        {"ftp", "ftp://example.com/a.png"},
        {"vbscript", "vbscript:msgbox(1)"},
        {"no host", "http:///a.png"},
        {"no authority", "http:example.com/a.png"},
        {"user and password", "https://user:pass@example.com/a.png"},
        {"user name only", "https://evil.com@example.com/a.png"},
        {"port not a number", "http://example.com:http/a.png"},
        {"empty port", "http://example.com:/a.png"},
        {"port zero", "http://example.com:0/a.png"},
        {"protocol-relative", "//evil.com/a.png"},
        {"relative path", "uploads/images/0123456789abcdef0123456789abcdef.png"},
        {"other absolute path", "/etc/passwd"},
        {"upload folder itself", "/uploads/images/"},
        {"upload name of the wrong form", "/uploads/images/a.webp"},
        {"upload with unknown extension", "/uploads/images/0123456789abcdef0123456789abcdef.exe"},
        {"upload climbing out", "/uploads/images/../../etc/passwd"},
        {"upload climbing out, escaped",
         "/uploads/images/%2e%2e/0123456789abcdef0123456789abcdef.png"},
        {"upload with query", std::string(kUploaded) + "?x=\"><script>"},
        {"upload with fragment", std::string(kUploaded) + "#x"},
        {"upload in a sub-folder", "/uploads/images/a/0123456789abcdef0123456789abcdef.png"},
        {"upload with upper-case name", "/uploads/images/0123456789ABCDEF0123456789ABCDEF.png"},
        {"upload path with double slash", "/uploads//images/0123456789abcdef0123456789abcdef.png"},
        {"other upload folder", "/uploads/files/0123456789abcdef0123456789abcdef.png"},
        {"empty", ""},
        {"too long", "https://example.com/" + std::string(2100, 'a')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalise_image_address(c.address), std::nullopt) << c.name;
    }
}

}  // namespace
}  // namespace zelta::uploads
