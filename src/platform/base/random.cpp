/*
 * Seeds the generator and maps its raw 32-bit draws onto ranges. Rejection may use extra draws, so
 * the order and kind of calls decide later results.
 */
#include "platform/base/random.h"

namespace eng {

void RandomSource::seed(uint32_t s) {
    seed_ = s;
    engine_.seed(s);
}

int RandomSource::between(int lo, int hi) {
    if (hi <= lo) return lo;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;  // up to 2^32
    // A span of 2^32 does not fit in 32 bits, but then every raw draw is already a valid offset.
    if (span > UINT32_MAX) return static_cast<int>(static_cast<int64_t>(lo) + next());
    // Multiply-and-shift with rejection of the few low products that would favour some values.
    const uint32_t range = static_cast<uint32_t>(span);
    // This is 2^32 mod range: for range 3 it is 1, so only a low half of 0 is redrawn.
    const uint32_t threshold = static_cast<uint32_t>(-range) % range;
    uint64_t m = static_cast<uint64_t>(next()) * range;
    while (static_cast<uint32_t>(m) < threshold)
        m = static_cast<uint64_t>(next()) * range;
    return static_cast<int>(static_cast<int64_t>(lo) + static_cast<int64_t>(m >> 32));
}

int RandomSource::below(int n) {
    return n < 1 ? 0 : between(0, n - 1);
}

float RandomSource::between(float lo, float hi) {
    constexpr uint32_t kSteps = (1u << 24) - 1;
    const float u = static_cast<float>(next() >> 8) / static_cast<float>(kSteps);
    return lo + (hi - lo) * u;
}

RandomSource& dice() {
    static RandomSource source;
    return source;
}

}  // namespace eng
