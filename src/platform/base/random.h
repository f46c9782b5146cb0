#pragma once
// The game's one source of chance. Every draw of the game (prizes, looks, the
// rain) comes from the process-wide source, so a test or a replay that seeds
// it sees the same draws on every platform: the generator is mt19937, whose
// output the standard fixes, and the mapping onto a range is our own (the
// standard's distributions may differ between libraries).
//
//   eng::dice().seed(42);
//   int box = eng::dice().between(1, 100);     // 1..100, both ends
//   float s = eng::dice().between(0.8f, 1.2f);
#include <cstdint>
#include <random>

namespace eng {

class RandomSource {
  public:
    static constexpr uint32_t kDefaultSeed = 20260101;

    explicit RandomSource(uint32_t seed = kDefaultSeed) { this->seed(seed); }
    void seed(uint32_t s);
    uint32_t seedValue() const { return seed_; }

    // 32 raw bits.
    uint32_t next() { return engine_(); }
    // A whole number from lo to hi, both included; every value equally likely
    // (no modulo bias). lo when hi < lo.
    int between(int lo, int hi);
    // 0..n-1; 0 when n < 1.
    int below(int n);
    // lo..hi, both ends reachable, in steps of (hi - lo) / (2^24 - 1).
    float between(float lo, float hi);

  private:
    std::mt19937 engine_;
    uint32_t seed_ = kDefaultSeed;
};

// The process-wide source. It starts from the fixed default seed, so a run
// that never seeds it (a headless test) repeats; the program seeds it once at
// start from the command line or from the system's entropy.
RandomSource& dice();

}  // namespace eng
