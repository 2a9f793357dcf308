/*
 * Registers the upload and image-serving routes. The POST handler first authenticates the caller,
 * then takes the "file" part of the multipart body and passes it to ImageStore::store. It answers
 * 201 with the image's URL, name and content type. The GET handler loads a stored name and serves
 * it with a content type taken from its kind, along with headers for long caching and restricted
 * browser handling. Both handlers keep the UploadServices by reference.
 */
#include "handlers/uploads/upload_routes.h"

#include <algorithm>
#include <boost/json/object.hpp>
#include <string>

#include "handlers/auth/sessions.h"
#include "net/multipart.h"

namespace zelta::uploads {

namespace {

namespace http = boost::beast::http;
using net::HandlerResult;
using net::RequestContext;
using net::Response;

constexpr std::string_view kFileField = "file";
// The GET route pattern and the URLs built by image_url share this prefix.
constexpr std::string_view kImagesPath = "/uploads/images/";
// Room for the multipart framing around the largest image accepted.
constexpr std::size_t kMaxUploadBody = kMaxImageBytes + 64 * 1024;

// Besides letters and digits, ':' allows a port and '[' ']' allow an IPv6 literal. A slash, '@' or
// space sends image_url to a relative path.
bool host_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == ':' || c == '[' || c == ']';
}

// Where the browser that uploaded can load the image from: this service's origin as the request
// named it. A Host header with anything but host-name characters gives a path instead.
std::string image_url(const RequestContext& request, std::string_view fileName) {
    // The result is, for example, "/uploads/images/<name>.png", and it is returned as-is when the
    // Host header is unusable.
    std::string path(kImagesPath);
    path += fileName;
    const auto host = request.header("host");
    if (!host || host->empty() || host->size() > 255 ||
        !std::all_of(host->begin(), host->end(), host_character)) {
        return path;
    }
    const auto proto = request.header("x-forwarded-proto");
    const std::string scheme = proto && *proto == "https" ? "https" : "http";
    return scheme + "://" + std::string(*host) + path;
}

Result<std::string_view> file_field(const RequestContext& request) {
    const auto contentType = request.header("content-type");
    // A missing Content-Type and one with no boundary are both refused the same way.
    const auto boundary = contentType ? net::multipart_boundary(*contentType) : std::nullopt;
    if (!boundary) {
        return Error{.code = ErrorCode::BadRequest,
                     .message = "Expected a multipart/form-data body with a file field"};
    }
    ZELTA_TRY_ASSIGN(const auto parts, net::parse_multipart(request.raw_body, *boundary));
    // The first part named "file" wins, and any other fields are ignored.
    for (const auto& part : parts) {
        if (part.name == kFileField) {
            return part.data;
        }
    }
    return Error{.code = ErrorCode::BadRequest, .message = "The form has no file field"};
}

HandlerResult upload_image(UploadServices& services, const RequestContext& request) {
    // Authentication comes first, so an unauthenticated request returns its error before the body
    // is parsed or anything is written to disk.
    auto stored = services.auth.with_context([&](auth::AuthContext& ctx) -> Result<StoredImage> {
        ZELTA_TRY_ASSIGN([[maybe_unused]] const auto caller,
                         auth::authenticate(ctx, request.header("Authorization")));
        ZELTA_TRY_ASSIGN(const auto bytes, file_field(request));
        return services.images.store(bytes);
    });
    if (!stored) {
        // Errors from authentication, parsing or storing all go back unchanged as the handler's
        // result.
        return stored.error();
    }
    const auto& image = stored.value();
    return Response::created(boost::json::object{
        {"url", image_url(request, image.fileName)},
        {"fileName", image.fileName},
        {"mimeType", image_content_type(image.kind)},
    });
}

}  // namespace

void add_upload_routes(net::Router& router, UploadServices& services) {
    // The body limit is 64 KiB above kMaxImageBytes, so an image at the limit still fits inside
    // its multipart framing. store() then applies the exact cap. JSON parsing is off because the
    // body is multipart.
    router.add(
        http::verb::post, "/api/uploads/image",
        [&services](const RequestContext& request) { return upload_image(services, request); },
        {.max_body_bytes = kMaxUploadBody, .parse_json = false});
    router.add(http::verb::get, std::string(kImagesPath) + "{name}",
               [&services](const RequestContext& request) -> HandlerResult {
                   // load() answers NotFound for any name outside the stored form before a path is
                   // opened.
                   auto image = services.images.load(request.param("name"));
                   if (!image) {
                       return image.error();
                   }
                   auto& file = image.value();
                   // The year-long immutable caching fits names that store() draws at random for
                   // each upload. nosniff and "default-src 'none'" keep browsers from reading the
                   // bytes as another type or loading anything from them.
                   return Response::text(std::move(file.bytes),
                                         std::string(image_content_type(file.kind)))
                       .add_header("Cache-Control", "public, max-age=31536000, immutable")
                       .add_header("X-Content-Type-Options", "nosniff")
                       .add_header("Content-Security-Policy", "default-src 'none'");
               });
}

}  // namespace zelta::uploads
