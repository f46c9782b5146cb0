#pragma once
// Pictures. An Image is plain pixels; a Sprite is what a picture shows: a
// content picture by resource path ("Pictures/Logo" is content/Pictures/Logo.png,
// whose pixels the desktop renderer loads) or pixels made at run time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/serialize.h"

namespace eng {

struct DecodedImage;

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows from the top
};

struct Sprite {
    std::string path;                     // content picture; empty for a run-time one
    std::shared_ptr<const Image> pixels;  // a run-time picture (a download, a host answer)
    int width = 0, height = 0;            // pixel size: the native size of a picture
    Vec2 pivot{0.5f, 0.5f};

    bool empty() const { return path.empty() && !pixels; }
    Vec2 nativeSize() const { return {static_cast<float>(width), static_cast<float>(height)}; }
    static Sprite fromImage(std::shared_ptr<const Image> image, Vec2 pivot = {0.5f, 0.5f});
    // A picture decoded from outside (a download, a host answer); its pixels are copied.
    static Sprite fromDecoded(const DecodedImage& decoded, Vec2 pivot = {0.5f, 0.5f});
    bool operator==(const Sprite& o) const { return path == o.path && pixels == o.pixels; }
};

// The pixel size of a PNG from its header; false when the file is not a PNG.
bool readPngSize(const std::filesystem::path& file, int& width, int& height);
// A content picture by resource path; throws ContentError when missing or not a PNG.
Sprite loadSprite(const World& world, std::string_view path);

// Authored as the resource path ("Pictures/Logo") or null.
template <>
struct FieldCodec<Sprite> {
    static void read(const Json& j, Sprite& v, LoadContext& c);
    static Json write(const Sprite& v) { return v.path.empty() ? Json() : Json(v.path); }
};

}  // namespace eng
