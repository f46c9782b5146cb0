// A standing frame of the test city allocates nothing once it has settled.
// This program alone counts every global allocation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "gameplay/GameManager1.h"
#include "platform/scenes.h"
#include "platform/world.h"

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, std::align_val_t a) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    size_t align = static_cast<size_t>(a);
    if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return operator new(n, a);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

namespace {
TEST(StandingFrame, AllocatesNothingOverSixHundredFrames) {
    eng::World world;
    world.scenes().switchNow("MissionTest");
    // The mission dialog is the panel the player first sees; it stays up.
    eng::Entity* dialog = world.findPath("HUD/Dialogs/MissionDailog");
    ASSERT_NE(dialog, nullptr);
    dialog->setActive(true);
    for (int i = 0; i < 120; ++i)
        world.runFrame(eng::World::kHeadlessStep);
    ASSERT_TRUE(dialog->activeInTree());
    long worst = 0, total = 0;
    int worstFrame = -1;
    for (int i = 0; i < 600; ++i) {
        long before = g_allocations.load();
        world.runFrame(eng::World::kHeadlessStep);
        long n = g_allocations.load() - before;
        total += n;
        if (n > worst) {
            worst = n;
            worstFrame = i;
        }
    }
    EXPECT_EQ(total, 0) << "worst frame " << worstFrame << " made " << worst << " allocations";
}
}  // namespace
