#pragma once
// PNG files for screenshots and content pictures (our own files; pictures
// from outside the game go through the engine's checked decoder instead).
#include <filesystem>
#include <optional>
#include <string>

#include "shell/desktop/draw_list.h"

namespace shell::desk {

// Writes RGBA rows from the top; false with the reason in `error`.
bool writePng(const std::filesystem::path& file, const Pixels& image, std::string& error);
// Reads any PNG as RGBA; refuses pictures over `maxSide` pixels on a side.
std::optional<Pixels> readPng(const std::filesystem::path& file, std::string& error, int maxSide = 8192);

}  // namespace shell::desk
