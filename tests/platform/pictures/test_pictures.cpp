/*
 * Builds PNG, JPEG and Base64 test data with known contents, and patches picture headers to claim
 * other sizes. The encoders fill a raw pixel buffer by formula and hand it to libpng or libjpeg,
 * writing to memory. The size patchers work on the finished bytes, leaving the compressed data as
 * it was, so header and contents disagree on purpose.
 */
#include "platform/pictures/test_pictures.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace testpics {

namespace {
// The CRC-32 that PNG chunks use, computed bit by bit. The mask in the inner loop is all ones when
// the lowest bit is set and zero otherwise, so the polynomial is applied without a branch.
uint32_t crc32(const uint8_t* data, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return c ^ 0xFFFFFFFFu;
}
}  // namespace

std::vector<uint8_t> png(int w, int h, PngKind kind) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    switch (kind) {
        case PngKind::Rgba:
            image.format = PNG_FORMAT_RGBA;
            break;
        case PngKind::Rgb:
            image.format = PNG_FORMAT_RGB;
            break;
        case PngKind::Gray:
            image.format = PNG_FORMAT_GRAY;
            break;
        case PngKind::GrayAlpha:
            image.format = PNG_FORMAT_GA;
            break;
        case PngKind::Rgba16:
            image.format = PNG_FORMAT_LINEAR_RGB_ALPHA;
            break;
    }
    // The format fixes the layout: RGBA has 4 channels of 1 byte, gray with alpha 2 of 1 byte, and
    // the linear format 4 of 2 bytes.
    size_t channels = PNG_IMAGE_SAMPLE_CHANNELS(image.format);
    size_t component = PNG_IMAGE_SAMPLE_COMPONENT_SIZE(image.format);
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * channels * component);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The casts wrap in wide pictures: x = 7 gives 280, stored as 24.
            uint8_t rgba[4] = {static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 40), 200,
                               static_cast<uint8_t>(255 - x)};
            for (size_t c = 0; c < channels; ++c) {
                size_t at = ((static_cast<size_t>(y) * w + x) * channels + c) * component;
                // Formats with one or two channels take red as their gray value, and the second
                // channel is alpha.
                uint8_t v = channels >= 3 ? rgba[c] : (c == 0 ? rgba[0] : rgba[3]);
                if (component == 2) {
                    // Multiplying by 257 spreads 0..255 over the full 16-bit range: 255 becomes
                    // 65535 and 160 becomes 0xA0A0. The copy keeps host byte order, which libpng
                    // expects for these samples.
                    uint16_t v16 = static_cast<uint16_t>(v * 257);
                    std::memcpy(&pixels[at], &v16, 2);
                } else {
                    pixels[at] = v;
                }
            }
        }
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call does the writing.
    // The row stride of 0 means tightly packed rows.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
        throw std::runtime_error("png size");
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
        throw std::runtime_error(image.message);
    // The second call sets size to the bytes really written.
    out.resize(size);
    return out;
}

std::vector<uint8_t> jpeg(int w, int h, bool gray, bool progressive) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error handler must be in place before the compressor is created, since creation can
    // already report errors.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer makes libjpeg allocate the output itself, so it has to be
    // released with free after the copy.
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = gray ? 1 : 3;
    c.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; quality and progression
    // then adjust them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(w) * c.input_components);
    while (c.next_scanline < c.image_height) {
        // Every pixel is the same, (200, 50, 50) in colour or 200 in gray, which keeps compression
        // loss small.
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < c.input_components; ++k)
                row[static_cast<size_t>(x) * c.input_components + k] =
                    static_cast<uint8_t>(k == 0 ? 200 : 50);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    // Buffer and size are final only once compression has finished.
    std::vector<uint8_t> out(buf, buf + size);
    jpeg_destroy_compress(&c);
    std::free(buf);
    return out;
}

std::string base64(const std::vector<uint8_t>& b) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Adding to i rather than subtracting from size() avoids unsigned wraparound for inputs
    // shorter than two bytes.
    for (; i + 2 < b.size(); i += 3) {
        uint32_t v = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
        for (int k = 18; k >= 0; k -= 6)
            out += a[(v >> k) & 63];
    }
    // One byte left gives two symbols: 0x41 becomes 16 and 16, so "QQ==".
    if (i + 1 == b.size()) {
        uint32_t v = b[i] << 16;
        out += a[(v >> 18) & 63];
        out += a[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == b.size()) {
        // Two bytes left give three symbols: 0x41 0x42 becomes "QUI=".
        uint32_t v = (b[i] << 16) | (b[i + 1] << 8);
        out += a[(v >> 18) & 63];
        out += a[(v >> 12) & 63];
        out += a[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::vector<uint8_t> withPngSize(std::vector<uint8_t> p, uint32_t w, uint32_t h) {
    // Signature (8), length (4), "IHDR" (4), then width and height big-endian.
    auto put = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            p[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
    };
    put(16, w);
    put(20, h);
    // The checksum covers the chunk type and its 13 data bytes, 17 in all from offset 12, and is
    // stored right behind them at 29. The input must therefore hold at least a complete header
    // chunk.
    uint32_t crc = crc32(p.data() + 12, 17);
    put(29, crc);
    return p;
}

std::vector<uint8_t> withJpegSize(std::vector<uint8_t> j, uint16_t w, uint16_t h) {
    // Looks past the start marker for a baseline (C0) or progressive (C2) frame header. Marker,
    // segment length and precision take 5 bytes, then height comes before width, both big-endian.
    // The loop bound keeps the last byte written, i + 8, inside the data.
    for (size_t i = 2; i + 9 < j.size(); ++i)
        if (j[i] == 0xFF && (j[i + 1] == 0xC0 || j[i + 1] == 0xC2)) {
            j[i + 5] = static_cast<uint8_t>(h >> 8);
            j[i + 6] = static_cast<uint8_t>(h);
            j[i + 7] = static_cast<uint8_t>(w >> 8);
            j[i + 8] = static_cast<uint8_t>(w);
            return j;
        }
    throw std::runtime_error("no frame header");
}

}  // namespace testpics
