// The model cache reader on arbitrary bodies behind a good head: every count,
// offset and index ends in a refusal or a sound model, never in a read outside
// the file.
#include <cstddef>
#include <cstdint>

#include "fuzz/model_cache_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::runModelCacheInput(data, size).empty()) __builtin_trap();
    return 0;
}
