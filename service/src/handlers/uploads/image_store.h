#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/random.h"
#include "common/result.h"
#include "handlers/uploads/image_type.h"

// Uploaded images on disk: one folder, random file names, nothing else read or written.
namespace zelta::uploads {

inline constexpr std::size_t kMaxImageBytes = 5 * 1024 * 1024;

struct StoredImage {
    std::string fileName;  // "<32 hex digits>.<extension>"
    ImageKind kind;
};

struct ImageFile {
    std::string bytes;
    ImageKind kind;
};

class ImageStore {
public:
    // `folder` is created when missing.
    ImageStore(std::filesystem::path folder, RandomSource& random)
        : folder_(std::move(folder)), random_(random) {}

    // Checks an upload's bytes (400 for an unknown format or above kMaxImageBytes) and keeps
    // it under a new random name. Thread-safe.
    [[nodiscard]] Result<StoredImage> store(std::string_view bytes);
    // The image of a name store() gave; 404 for any other name, so that no path outside the
    // folder is ever opened.
    [[nodiscard]] Result<ImageFile> load(std::string_view fileName) const;

    // Whether `fileName` has the form store() gives names.
    static bool valid_name(std::string_view fileName);

private:
    const std::filesystem::path folder_;
    RandomSource& random_;
};

}  // namespace zelta::uploads
