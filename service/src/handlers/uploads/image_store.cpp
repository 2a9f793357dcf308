/*
 * Keeps uploaded image bytes in one folder under random names and reads them back by name. store()
 * checks the size and sniffs the format. It then creates the folder and writes to a ".part" file,
 * which it renames to "<32 hex digits>.<extension>". load() opens only names that valid_name
 * accepts, so separators and dot segments never reach the filesystem, and it takes the kind from
 * the extension. The RandomSource is held by reference and used for every name.
 */
#include "handlers/uploads/image_store.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace zelta::uploads {

namespace {

// Sixteen random bytes give 32 digits, two per byte.
constexpr std::size_t kNameHexDigits = 32;

Error failure(ErrorCode code, std::string text) {
    return Error{.code = code, .message = std::move(text)};
}

// Each byte is split into its high and low nibble, so 0xA7 becomes "a7". The digits are lower case
// because valid_name accepts only lower case.
std::string random_hex(RandomSource& random) {
    std::array<unsigned char, kNameHexDigits / 2> bytes{};
    random.fill(bytes);
    std::string hex;
    hex.reserve(kNameHexDigits);
    constexpr char kDigits[] = "0123456789abcdef";
    for (const auto byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0f];
    }
    return hex;
}

}  // namespace

bool ImageStore::valid_name(std::string_view fileName) {
    const auto dot = fileName.find('.');
    // find gives the first dot, or npos when there is none, and either has to sit at index 32. So
    // "0123.png" (dot at 4) and "../…" (dot at 0) both fail here.
    if (dot != kNameHexDigits) {
        return false;
    }
    for (const char c : fileName.substr(0, dot)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    // The extension is everything after the first dot, so "….png.part" is checked as "png.part"
    // and rejected.
    return image_kind_for_extension(fileName.substr(dot + 1)).has_value();
}

Result<StoredImage> ImageStore::store(std::string_view bytes) {
    // A body of exactly kMaxImageBytes passes; one more byte is refused before any sniffing or
    // disk work.
    if (bytes.size() > kMaxImageBytes) {
        return failure(ErrorCode::BadRequest, "File is too large. Maximum size is 5 MB.");
    }
    const auto kind = sniff_image(bytes);
    if (!kind) {
        return failure(ErrorCode::BadRequest,
                       "Unsupported file format. Allowed: JPG, PNG, WEBP, GIF, AVIF.");
    }
    std::error_code ec;
    // create_directories reports no error when the folder already exists, so this runs on every
    // upload.
    std::filesystem::create_directories(folder_, ec);
    if (ec) {
        return internal_error("cannot create " + folder_.string() + ": " + ec.message());
    }
    StoredImage stored{.fileName = random_hex(random_) + "." + std::string(image_extension(*kind)),
                       .kind = *kind};
    // Written under a temporary name and renamed, so that no one is served half a file.
    const auto target = folder_ / stored.fileName;
    // The ".part" name fails valid_name, so load() can never open a file that is still being
    // written.
    const auto partial = folder_ / (stored.fileName + ".part");
    {
        // The inner scope closes the stream before the rename below.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::filesystem::remove(partial, ec);
            return internal_error("cannot write " + partial.string());
        }
    }
    std::filesystem::rename(partial, target, ec);
    if (ec) {
        std::filesystem::remove(partial, ec);
        return internal_error("cannot rename " + partial.string() + ": " + ec.message());
    }
    return stored;
}

Result<ImageFile> ImageStore::load(std::string_view fileName) const {
    if (!valid_name(fileName)) {
        return failure(ErrorCode::NotFound, "Image not found");
    }
    std::ifstream in(folder_ / std::string(fileName), std::ios::binary);
    if (!in) {
        return failure(ErrorCode::NotFound, "Image not found");
    }
    std::ostringstream content;
    content << in.rdbuf();
    // valid_name has already placed the dot at 32 and proved the extension known, so the
    // dereference below has a value.
    const auto dot = fileName.find('.');
    return ImageFile{.bytes = std::move(content).str(),
                     .kind = *image_kind_for_extension(fileName.substr(dot + 1))};
}

}  // namespace zelta::uploads
