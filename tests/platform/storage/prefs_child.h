#pragma once
// What the kill test's child writes in round n, and the check of what a reopened store
// holds after it: every value of one round, all from the same round.
#include <string>

#include "platform/storage/prefs.h"

namespace prefs_child {

constexpr int kCounters = 10;

inline std::string textFor(int32_t n) {
    return "round " + std::to_string(n) + std::string(n * 37 % 5000, '.');
}

inline void writeRound(eng::PrefStore& s, int32_t n) {
    if (n % 50 == 0) s.removeAll();  // a removeAll and its refill land in one transaction
    s.setInt("counter", n);
    for (int k = 0; k < kCounters; ++k)
        s.setInt("k" + std::to_string(k), n);
    s.setFloat("f", static_cast<float>(n));
    s.setString("s", textFor(n));
    if (n % 2) {
        s.setInt("odd", n);
    } else {
        s.remove("odd");
    }
}

// Empty when `s` holds exactly what writeRound(n) wrote for n = its counter.
inline std::string checkRound(const eng::PrefStore& s) {
    const int32_t n = s.getInt("counter");
    for (int k = 0; k < kCounters; ++k) {
        if (s.getInt("k" + std::to_string(k)) != n)
            return "k" + std::to_string(k) + " is not " + std::to_string(n);
    }
    if (s.getFloat("f") != static_cast<float>(n)) return "f is not " + std::to_string(n);
    if (s.getString("s") != textFor(n)) return "s is not the text of round " + std::to_string(n);
    if (s.has("odd") != (n % 2 == 1) || (n % 2 && s.getInt("odd") != n)) return "odd does not match";
    return {};
}

}  // namespace prefs_child
