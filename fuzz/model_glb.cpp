// The model reader on arbitrary bytes: a damaged or hostile .glb ends in a
// ContentError, never in a crash, a hang or another exception.
#include <cstddef>
#include <cstdint>

#include "fuzz/model_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz::runModelInput(data, size).empty()) __builtin_trap();
    return 0;
}
