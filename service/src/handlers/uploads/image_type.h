#pragma once

#include <optional>
#include <string_view>

// Image formats the service stores, recognised by their bytes rather than by a name or a type a
// client declares.
namespace zelta::uploads {

enum class ImageKind { Jpeg, Png, Webp, Gif, Avif };

// The format whose signature `bytes` starts with; nothing for anything else.
std::optional<ImageKind> sniff_image(std::string_view bytes);

std::string_view image_extension(ImageKind kind);  // "jpg", "png"...
std::string_view image_content_type(ImageKind kind);
std::optional<ImageKind> image_kind_for_extension(std::string_view extension);

}  // namespace zelta::uploads
