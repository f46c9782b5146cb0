#pragma once
// Small encoders for building test pictures in memory.
#include <cstdint>
#include <string>
#include <vector>

namespace testpics {

enum class PngKind { Rgba, Rgb, Gray, GrayAlpha, Rgba16 };

// A w x h picture whose pixel (x, y) is (x * 40, y * 40, 200, 255 - x) before the format drops channels.
std::vector<uint8_t> png(int w, int h, PngKind kind = PngKind::Rgba);
std::vector<uint8_t> jpeg(int w, int h, bool gray = false, bool progressive = false);
std::string base64(const std::vector<uint8_t>& bytes);
// Rewrites the IHDR size of a PNG and fixes its checksum.
std::vector<uint8_t> withPngSize(std::vector<uint8_t> png, uint32_t w, uint32_t h);
// Rewrites the frame size of a baseline JPEG.
std::vector<uint8_t> withJpegSize(std::vector<uint8_t> jpeg, uint16_t w, uint16_t h);

}  // namespace testpics
