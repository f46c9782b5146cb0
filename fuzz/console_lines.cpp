// Console lines on arbitrary bytes: words, quoted keys and paths, JSON values.
#include <cstdio>

#include "fuzz/console_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fault = fuzz::runConsoleInput(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        __builtin_trap();
    }
    return 0;
}
