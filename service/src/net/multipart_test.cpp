/*
 * Checks multipart_boundary on a table of Content-Types, and parse_multipart on a full
 * browser-style body, on empty data and on a body with no parts. A table of broken bodies must
 * each fail with the same 400 error.
 */
#include "net/multipart.h"

#include <gtest/gtest.h>

#include <string>

namespace zelta::net {
namespace {

using namespace std::string_literals;

TEST(MultipartTest, BoundaryFromContentType) {
    const struct {
        const char* name;
        std::string contentType;  // owned: a row may build it from a temporary
        std::optional<std::string> boundary;
    } cases[] = {
        {"plain", "multipart/form-data; boundary=abc", "abc"},
        {"quoted, other case", "Multipart/Form-Data; charset=utf-8; BOUNDARY=\"a b:c\"", "a b:c"},
        {"not multipart", "application/json; boundary=abc", std::nullopt},
        {"no boundary", "multipart/form-data", std::nullopt},
        {"empty boundary", "multipart/form-data; boundary=", std::nullopt},
        {"boundary too long", "multipart/form-data; boundary=" + std::string(71, 'x'),
         std::nullopt},
    };
    // The type and parameter names compare case-insensitively, other parameters such as charset
    // are skipped, and quotes are stripped so a boundary may hold spaces and a colon; 71
    // characters is one past the limit.
    for (const auto& c : cases) {
        EXPECT_EQ(multipart_boundary(c.contentType), c.boundary) << c.name;
    }
}

TEST(MultipartTest, SplitsPartsWithTheirNamesFilesAndBytes) {
    // A browser's body: a text field, then a file whose bytes hold CR LF and dashes that are not
    // a delimiter; a preamble and an epilogue around it all.
    const std::string body =
        "preamble\r\n"
        "--XyZ\r\n"
        "Content-Disposition: form-data; name=\"caption\"\r\n"
        "\r\n"
        "hello\r\n"
        "--XyZ  \r\n"
        "content-disposition: form-data; name=\"file\"; filename=\"a b.png\"\r\n"
        "Content-Type: image/png\r\n"
        "\r\n"
        "\x89PNG\r\n--Xy\r\n\0end\r\n"
        "--XyZ--\r\n"
        "epilogue"s;
    // The `s` suffix keeps the NUL byte in `body`, which a plain literal would cut off there. The
    // preamble is skipped by finding the first CRLF plus delimiter, and the two spaces after the
    // second delimiter are transport padding.
    auto parts = parse_multipart(body, "XyZ");
    ASSERT_TRUE(parts.ok()) << parts.error().message;
    ASSERT_EQ(parts.value().size(), 2u);
    const auto& caption = parts.value()[0];
    EXPECT_EQ(caption.name, "caption");
    EXPECT_EQ(caption.filename, std::nullopt);
    // The caption part declared no Content-Type, so it gets the default.
    EXPECT_EQ(caption.contentType, "text/plain");
    EXPECT_EQ(caption.data, "hello");
    const auto& file = parts.value()[1];
    EXPECT_EQ(file.name, "file");
    EXPECT_EQ(file.filename, "a b.png");
    EXPECT_EQ(file.contentType, "image/png");
    // The length 16 is given explicitly because the view would otherwise stop at the NUL; the
    // inner "\r\n--Xy" lacks the full "--XyZ" and so stays data.
    EXPECT_EQ(file.data, std::string_view("\x89PNG\r\n--Xy\r\n\0end", 16));
}

TEST(MultipartTest, EmptyFileAndNoParts) {
    // The CRLF after the blank line ending the headers already begins "\r\n--b", so the file's
    // data is empty.
    auto empty = parse_multipart(
        "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"e\"\r\n\r\n\r\n--b--",
        "b");
    ASSERT_TRUE(empty.ok()) << empty.error().message;
    ASSERT_EQ(empty.value().size(), 1u);
    EXPECT_TRUE(empty.value()[0].data.empty());

    // A closing delimiter right at the start yields no parts, which still succeeds.
    auto none = parse_multipart("--b--\r\n", "b");
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value().empty());
}

TEST(MultipartTest, RefusesMalformedBodies) {
    const struct {
        const char* name;
        std::string_view body;
    } cases[] = {
        {"empty body", ""},
        {"no delimiter at all", "just some text"},
        {"other boundary",
         "--other\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nx\r\n--other--"},
        {"no closing delimiter", "--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nx"},
        {"part headers never end",
         "--b\r\nContent-Disposition: form-data; name=\"f\"\r\nx\r\n--b--"},
        {"no content disposition", "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--"},
        {"disposition without name", "--b\r\nContent-Disposition: form-data\r\n\r\nx\r\n--b--"},
        {"not form-data", "--b\r\nContent-Disposition: attachment; name=\"f\"\r\n\r\nx\r\n--b--"},
        {"header line without colon",
         "--b\r\nContent-Disposition: form-data; name=\"f\"\r\nbroken\r\n\r\nx\r\n--b--"},
        {"junk after delimiter",
         "--bjunk\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nx\r\n--b--"},
    };
    for (const auto& c : cases) {
        // Each body fails at a different check: no first delimiter (empty, plain text, another
        // boundary), no next separator, no blank line after the headers, a missing or wrong
        // Content-Disposition, a header line without a colon, or junk after a delimiter.
        const auto parsed = parse_multipart(c.body, "b");
        ASSERT_FALSE(parsed.ok()) << c.name;
        EXPECT_EQ(parsed.error().code, ErrorCode::BadRequest) << c.name;
        EXPECT_EQ(parsed.error().message, "Malformed multipart body") << c.name;
    }
}

}  // namespace
}  // namespace zelta::net
