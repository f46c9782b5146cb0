#pragma once
// Resource paths for media under the content folder ("Sounds/Button",
// "Pictures/Logo", "Animations/Driver"). They come from content and from game
// code, so they are checked to stay inside the content folder.
#include <filesystem>
#include <string_view>

#include "platform/scene/content_folders.h"

namespace eng {

// Relative, "/"-separated, no empty, "." or ".." parts, no backslashes.
bool isSafeResourcePath(std::string_view path);
// The file for a resource path with its extension; empty when the path is unsafe.
std::filesystem::path resourceFile(const ContentFolders& content, std::string_view path,
                                   std::string_view extension);

}  // namespace eng
