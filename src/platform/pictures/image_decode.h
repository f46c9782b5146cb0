#pragma once
// Pictures that come from outside the game (the host's Base64 answers, advert
// downloads) are decoded here, with hard limits checked before anything large
// is allocated: the encoded bytes, each side, the pixel count and the memory a
// decode may take. Anything that is not a well-formed PNG or JPEG within the
// limits gives null; nothing here throws.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

struct DecodedImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4, rows top to bottom
};

using ImagePtr = std::shared_ptr<const DecodedImage>;

struct ImageLimits {
    size_t maxBytes = 8u << 20;          // encoded size
    int maxSide = 8192;                  // width and height each
    uint64_t maxPixels = 4096u * 4096u;  // width * height
    size_t maxMemory = 128u << 20;       // everything the decoder allocates, output included
};

// Strict standard Base64: A-Z a-z 0-9 + /, padding required and only at the
// end, unused bits zero. Spaces and line breaks are skipped (phone hosts wrap
// their Base64 at 76 columns). Null when malformed or longer than maxBytes.
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text, size_t maxBytes);

// PNG or JPEG by signature. `why`, when given, receives the reason for a null result.
ImagePtr decodeImage(std::span<const uint8_t> bytes, const ImageLimits& limits = {},
                     std::string* why = nullptr);
ImagePtr decodeBase64Image(std::string_view text, const ImageLimits& limits = {}, std::string* why = nullptr);
// Reads a file (refusing one larger than limits.maxBytes) and decodes it.
ImagePtr loadImageFile(const std::filesystem::path& file, const ImageLimits& limits = {},
                       std::string* why = nullptr);

}  // namespace eng
