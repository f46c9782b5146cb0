/*
 * Makes Sprites from decoded pixels, from a shared Image, or from a PNG named by a resource path.
 * The path route decodes nothing: it reads the size from the file's header, checks it against the
 * limits and leaves the pixels unset. The field codec uses that route when a world is at hand, and
 * reports its errors through the load context.
 */
#include "platform/pictures/image.h"

#include <fstream>

#include "platform/base/log.h"
#include "platform/pictures/image_decode.h"
#include "platform/scene/resource_path.h"
#include "platform/scene/world.h"

namespace eng {

Sprite Sprite::fromDecoded(const DecodedImage& decoded, Vec2 pivot) {
    auto image = std::make_shared<Image>();
    image->width = decoded.width;
    image->height = decoded.height;
    image->rgba = decoded.rgba;
    return fromImage(std::move(image), pivot);
}

Sprite Sprite::fromImage(std::shared_ptr<const Image> image, Vec2 pivot) {
    Sprite s;
    // A null image is allowed and leaves the size at its default. The size must be read before the
    // pointer is moved away below.
    if (image) s.width = image->width, s.height = image->height;
    s.pixels = std::move(image);
    s.pivot = pivot;
    return s;
}

// Leaves width and height untouched when it returns false.
bool readPngSize(const std::filesystem::path& file, int& width, int& height) {
    // Signature, then the IHDR chunk whose first eight bytes are the size.
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::ifstream in(file, std::ios::binary);
    // 8 bytes of signature, 4 of chunk length, 4 of chunk type, then 4 each for width and height;
    // a shorter file fails the read.
    unsigned char h[24];
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
    for (int i = 0; i < 8; ++i)
        if (h[i] != kSignature[i]) return false;
    if (h[12] != 'I' || h[13] != 'H' || h[14] != 'D' || h[15] != 'R') return false;
    auto be32 = [&](int at) {
        // PNG stores numbers high byte first: 00 00 02 80 is 2 * 256 + 128 = 640. Widening before
        // the shift keeps a high byte of 0x80 or more out of the sign bit.
        return (uint32_t(h[at]) << 24) | (uint32_t(h[at + 1]) << 16) | (uint32_t(h[at + 2]) << 8) | h[at + 3];
    };
    uint32_t w = be32(16), ht = be32(20);
    // The format allows up to 2^31-1; anything past this is not one of our pictures.
    if (w == 0 || ht == 0 || w > 16384 || ht > 16384) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(ht);
    return true;
}

Sprite loadSprite(const World& world, std::string_view path) {
    std::string shown = std::string(path) + ".png";
    // Checked before the path is used to build a file name.
    if (!isSafeResourcePath(path)) throw ContentError(shown, "", "", "not a valid resource path");
    Sprite s;
    s.path = path;
    if (!readPngSize(resourceFile(world.content(), path, ".png"), s.width, s.height))
        throw ContentError(shown, "", "", "no PNG picture of that name under the content folder");
    // The same limits as a picture from the web: a menu of huge ones would take gigabytes.
    const ImageLimits limits;
    if (s.width > limits.maxSide || s.height > limits.maxSide ||
        uint64_t(s.width) * uint64_t(s.height) > limits.maxPixels)
        throw ContentError(shown, "", "",
                           cat("the picture is ", s.width, "x", s.height, "; pictures are at most ",
                               limits.maxSide, " pixels a side and ", limits.maxPixels, " pixels in all"));
    return s;
}

void FieldCodec<Sprite>::read(const Json& j, Sprite& v, LoadContext& c) {
    if (j.is_null()) {
        v = {};
        return;
    }
    if (!j.is_string()) c.fail("expected a picture path such as \"Pictures/Logo\", got " + jsonTypeName(j));
    std::string p = j.get<std::string>();
    // Without a world there is no content folder to look in, so only the path is kept and the size
    // stays at its default.
    if (!c.world) {
        v = {};
        v.path = p;
        return;
    }
    try {
        v = loadSprite(*c.world, p);
    } catch (const ContentError& e) {
        c.fail(e.what());
    }
}

}  // namespace eng
