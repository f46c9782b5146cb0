// Scene, template, state machine, clip and layer files on arbitrary bytes: each loads or
// is refused with a content error, and nothing else escapes or overflows.
#include <cstdio>

#include "fuzz/content_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fault = fuzz::runContentInput(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        __builtin_trap();
    }
    return 0;
}
