// The model reader on .glb files whose JSON numbers were edited (see model_input.h):
// every offset, stride, count and index it is handed ends in a ContentError or a sound
// model, never in a read outside the buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/model_input.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    // Mostly the numbers; now and then the bytes, so the JSON's shape changes too.
    if (seed % 8 != 0) {
        std::vector<uint8_t> out = fuzz::mutateModelNumbers(data, size, seed);
        if (!out.empty() && out.size() <= maxSize) {
            std::memcpy(data, out.data(), out.size());
            return out.size();
        }
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::runModelInput(data, size).empty()) __builtin_trap();
    return 0;
}
