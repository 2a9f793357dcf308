/*
 * Recognises the accepted image formats from their leading bytes and maps each kind to an
 * extension and a content type through a single table. sniff_image tries JPEG, PNG, GIF, WebP and
 * then AVIF, and it returns the first match. image_kind_for_extension reads the same table in
 * reverse.
 */
#include "handlers/uploads/image_type.h"

#include <algorithm>
#include <array>

namespace zelta::uploads {

namespace {

struct KindInfo {
    ImageKind kind;
    std::string_view extension;
    std::string_view contentType;
};

// A new kind needs a row here, or it falls back to the first row's extension and content type.
constexpr std::array<KindInfo, 5> kKinds{{
    {ImageKind::Jpeg, "jpg", "image/jpeg"},
    {ImageKind::Png, "png", "image/png"},
    {ImageKind::Webp, "webp", "image/webp"},
    {ImageKind::Gif, "gif", "image/gif"},
    {ImageKind::Avif, "avif", "image/avif"},
}};

const KindInfo& info(ImageKind kind) {
    for (const auto& entry : kKinds) {
        if (entry.kind == kind) {
            return entry;
        }
    }
    // This is reached only for a kind with no row in the table.
    return kKinds.front();
}

using namespace std::string_view_literals;

// ISO base media files (AVIF) open with a box "ftyp": size (4 bytes), "ftyp", the major brand and
// a minor version, then compatible brands to the end of the box.
bool is_avif(std::string_view bytes) {
    // Sixteen bytes cover the size, "ftyp", the major brand and the minor version.
    if (bytes.size() < 16 || bytes.substr(4, 4) != "ftyp"sv) {
        return false;
    }
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // The size is big-endian: 00 00 00 1C reads as 28.
    const std::size_t boxSize = (std::size_t(byteAt(0)) << 24) | (std::size_t(byteAt(1)) << 16) |
                                (std::size_t(byteAt(2)) << 8) | std::size_t(byteAt(3));
    // The end is clipped to the data, so a size larger than the upload reads no further than the
    // bytes there. A size below 20 reads no compatible brand.
    const std::size_t end = std::min(boxSize, bytes.size());
    const auto avifBrand = [](std::string_view brand) {
        return brand == "avif"sv || brand == "avis"sv;
    };
    if (avifBrand(bytes.substr(8, 4))) {
        return true;
    }
    // Compatible brands are 4 bytes each from offset 16. With an end of 24, the brands at 16 and
    // 20 are checked.
    for (std::size_t at = 16; at + 4 <= end; at += 4) {
        if (avifBrand(bytes.substr(at, 4))) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<ImageKind> sniff_image(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xD8\xFF"sv)) {
        return ImageKind::Jpeg;
    }
    if (bytes.starts_with("\x89PNG\r\n\x1A\n"sv)) {
        return ImageKind::Png;
    }
    if (bytes.starts_with("GIF87a"sv) || bytes.starts_with("GIF89a"sv)) {
        return ImageKind::Gif;
    }
    // Twelve bytes cover "RIFF", a 4-byte size and "WEBP". The size field itself is not read.
    if (bytes.size() >= 12 && bytes.starts_with("RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv) {
        return ImageKind::Webp;
    }
    if (is_avif(bytes)) {
        return ImageKind::Avif;
    }
    return std::nullopt;
}

std::string_view image_extension(ImageKind kind) { return info(kind).extension; }

std::string_view image_content_type(ImageKind kind) { return info(kind).contentType; }

// The match is exact and case-sensitive, so "JPG" or "jpeg" yields nothing.
std::optional<ImageKind> image_kind_for_extension(std::string_view extension) {
    for (const auto& entry : kKinds) {
        if (entry.extension == extension) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

}  // namespace zelta::uploads
