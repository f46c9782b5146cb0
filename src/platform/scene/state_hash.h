#pragma once
// One number for the state of a world: every object's path, active flag and
// world transform, every component's enable flag and fields, and every stored
// value. Two runs that end with the same hash ended in the same state.
#include <cstdint>
#include <string_view>

namespace eng {

class World;

// FNV-1a over the bytes fed to it.
struct StateHash {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n) {
        auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    }
    void text(std::string_view s) { bytes(s.data(), s.size()), bytes("\0", 1); }
    template <class T>
    void value(T v) {
        bytes(&v, sizeof v);
    }
};

uint64_t stateHash(World& world);

}  // namespace eng
