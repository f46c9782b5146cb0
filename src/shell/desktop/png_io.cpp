/*
 * Moves RGBA pictures between memory and PNG files through libpng's simplified API, in which one
 * png_image struct carries the size, the format and the error text from call to call. Both
 * directions report failure through their return value and fill `error` only then.
 */
#include "shell/desktop/png_io.h"

#include <png.h>

#include <cstring>

#include "platform/base/log.h"

namespace shell::desk {

bool writePng(const std::filesystem::path& file, const Pixels& image, std::string& error) {
    // libpng receives a bare pointer, so the buffer has to match the size exactly: 2x3 pixels need
    // 24 bytes. The cast makes the product a size_t before it can overflow an int.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        error = eng::cat("cannot write ", file.string(), ": the picture has no pixels");
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&png, file.c_str(), 0, image.rgba.data(), 0, nullptr)) {
        error = eng::cat("cannot write ", file.string(), ": ", png.message);
        png_image_free(&png);
        return false;
    }
    return true;
}

std::optional<Pixels> readPng(const std::filesystem::path& file, std::string& error, int maxSide) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, file.c_str())) {
        error = eng::cat("cannot read ", file.string(), ": ", png.message);
        png_image_free(&png);
        return std::nullopt;
    }
    // Only the header has been read here, so a refused size costs no pixel memory.
    if (png.width == 0 || png.height == 0 || png.width > static_cast<png_uint_32>(maxSide) ||
        png.height > static_cast<png_uint_32>(maxSide)) {
        error = eng::cat("cannot read ", file.string(), ": ", png.width, "x", png.height,
                         " pixels is outside 1..", maxSide, " on a side");
        png_image_free(&png);
        return std::nullopt;
    }
    // Set before PNG_IMAGE_SIZE, which computes the buffer size from it; libpng then converts
    // other colour types to RGBA.
    png.format = PNG_FORMAT_RGBA;
    Pixels out;
    out.width = static_cast<int>(png.width);
    out.height = static_cast<int>(png.height);
    out.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, out.rgba.data(), 0, nullptr)) {
        error = eng::cat("cannot read ", file.string(), ": ", png.message);
        png_image_free(&png);
        return std::nullopt;
    }
    return out;
}

}  // namespace shell::desk
