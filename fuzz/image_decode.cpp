// The picture decoder on arbitrary bytes, and the Base64 reader on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pictures/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The real checks with a smaller pixel budget, so that each run stays quick.
    eng::ImageLimits limits;
    limits.maxPixels = 1024 * 1024;
    limits.maxMemory = 32u << 20;
    std::span<const uint8_t> bytes(data, size);
    if (auto img = eng::decodeImage(bytes, limits)) {
        // Every pixel is there.
        if (img->rgba.size() != static_cast<size_t>(img->width) * img->height * 4) __builtin_trap();
        volatile uint8_t last = img->rgba.empty() ? 0 : img->rgba.back();
        (void)last;
    }
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto decoded = eng::base64Decode(text, 1u << 16))
        if (decoded->size() > (1u << 16)) __builtin_trap();
    eng::decodeBase64Image(text, limits);
    return 0;
}
