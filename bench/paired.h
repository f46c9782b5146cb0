#pragma once
// What the benchmarks that pair the engine with Bullet used directly share:
// a bare Bullet world set up as the physics service sets up its own, and the
// timing of the alternating rounds.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace paired {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Of the per-round figures: a burst of load on the machine spoils a round or
// two, not the result.
inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct BulletWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
};

}  // namespace paired
