/*
 * Runs coroutines that pause on a clock, a condition or another coroutine, and keeps their frames
 * in reusable blocks. Each co_await passes through await_transform, which records in the promise
 * what is waited for; tick asks due whether that has come and resumes the body if so. start must
 * come before tick, because it sets the clock that the timed waits read. All routines share one
 * frame pool, which has no lock.
 */
#include "platform/scene/routine.h"

#include <iterator>
#include <new>

#include "platform/base/clock.h"
#include "platform/base/log.h"

namespace eng {

namespace {
constexpr std::size_t kClasses = std::size(RoutineFrames::kSizes);

struct FreeBlock {
    FreeBlock* next;
};

// One list per size; routines run on the world's thread.
struct FramePool {
    FreeBlock* free[kClasses] = {};
    std::size_t count[kClasses] = {};
};

FramePool& framePool() {
    static FramePool pool;
    return pool;
}

// Picks the first size that fits: 300 gives index 1 (512). 5000 gives kClasses, which means no
// class and must not be used as an index.
std::size_t classOf(std::size_t size) {
    for (std::size_t i = 0; i < kClasses; ++i)
        if (size <= RoutineFrames::kSizes[i]) return i;
    return kClasses;
}

void refill(FramePool& pool, std::size_t c) {
    const std::size_t block = RoutineFrames::kSizes[c];
    // The chunk's address is not kept, so its blocks must never be deleted singly.
    auto* chunk = static_cast<char*>(::operator new(block* RoutineFrames::kBatch));
    for (std::size_t i = 0; i < RoutineFrames::kBatch; ++i) {
        auto* b = reinterpret_cast<FreeBlock*>(chunk + i * block);
        b->next = pool.free[c];
        pool.free[c] = b;
    }
    pool.count[c] += RoutineFrames::kBatch;
}
}  // namespace

void* RoutineFrames::take(std::size_t size) {
    const std::size_t c = classOf(size);
    if (c == kClasses) return ::operator new(size);
    FramePool& pool = framePool();
    if (!pool.free[c]) {
        // The first routine of a size makes room for its whole class, so the ones
        // that start later (in play) find it there.
        refill(pool, c);
    }
    FreeBlock* b = pool.free[c];
    pool.free[c] = b->next;
    --pool.count[c];
    return b;
}

// size must be the one passed to take, since it alone decides between a free list and operator
// delete.
void RoutineFrames::give(void* frame, std::size_t size) noexcept {
    const std::size_t c = classOf(size);
    if (c == kClasses) {
        ::operator delete(frame);
        return;
    }
    FramePool& pool = framePool();
    auto* b = static_cast<FreeBlock*>(frame);
    b->next = pool.free[c];
    pool.free[c] = b;
    ++pool.count[c];
}

void RoutineFrames::prime() {
    FramePool& pool = framePool();
    for (std::size_t c = 0; c < kClasses; ++c)
        if (!pool.free[c]) refill(pool, c);
}

std::size_t RoutineFrames::spare(std::size_t size) {
    const std::size_t c = classOf(size);
    return c == kClasses ? 0 : framePool().count[c];
}

void* Routine::promise_type::operator new(std::size_t size) {
    return RoutineFrames::take(size);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
    RoutineFrames::give(frame, size);
}

// The rethrow recovers the type so that what() can be logged. The coroutine then reaches its final
// suspend, so a nested routine that throws counts as finished and its parent goes on.
void Routine::promise_type::unhandled_exception() {
    // A routine that throws ends; the game goes on.
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& e) {
        logError("a routine ended with an exception: ", e.what());
    } catch (...) {
        logError("a routine ended with an unknown exception");
    }
}

Routine::promise_type::Suspend Routine::promise_type::await_transform(GameSeconds w) {
    wait = WaitKind::Game;
    until = clock->time() + w.seconds;
    return {};
}

Routine::promise_type::Suspend Routine::promise_type::await_transform(RealSeconds w) {
    wait = WaitKind::Real;
    until = clock->realTime() + w.seconds;
    return {};
}

Routine::promise_type::Suspend Routine::promise_type::await_transform(NextFrame) {
    wait = WaitKind::Frame;
    frame = clock->frameCount();
    return {};
}

Routine::promise_type::Suspend Routine::promise_type::await_transform(Until u) {
    if (u.condition && u.condition()) return {true};
    wait = WaitKind::Until;
    condition = std::move(u.condition);
    return {};
}

// Takes the frame over from r and runs its first segment at once on the parent's clock. If that
// already finishes it, the parent does not suspend.
Routine::promise_type::Suspend Routine::promise_type::await_transform(Routine&& r) {
    Handle h = std::exchange(r.h_, {});
    if (!h) return {true};
    h.promise().clock = clock;
    h.resume();
    if (h.done()) {
        h.destroy();
        return {true};
    }
    wait = WaitKind::Child;
    child = h;
    return {};
}

void Routine::start(const Clock& clock) {
    if (!h_) return;
    h_.promise().clock = &clock;
    h_.resume();
}

namespace {
// More than a test: for a nested routine it also resumes the child when the child's own wait is
// over, recursing down to the innermost one. A finished child is destroyed and its handle cleared,
// so that ~promise_type does not destroy it again, and the parent resumes in the same tick.
bool due(Routine::promise_type& p) {
    using K = Routine::WaitKind;
    switch (p.wait) {
        case K::None:
            return true;
        case K::Frame:
            // A wait begun in frame 10 is due from frame 11, so another tick within frame 10 does
            // nothing.
            return p.clock->frameCount() > p.frame;
        case K::Game:
            return p.clock->time() >= p.until;
        case K::Real:
            return p.clock->realTime() >= p.until;
        case K::Until:
            return !p.condition || p.condition();
        case K::Child: {
            auto& c = p.child.promise();
            if (due(c)) c.wait = K::None, p.child.resume();
            if (!p.child.done()) return false;
            p.child.destroy();
            p.child = {};
            return true;
        }
    }
    return true;
}
}  // namespace

bool Routine::tick() {
    if (done()) return true;
    auto& p = h_.promise();
    if (!due(p)) return false;
    // Cleared before the resume, because the body records its next wait during it.
    p.wait = WaitKind::None;
    p.condition = nullptr;
    h_.resume();
    return h_.done();
}

}  // namespace eng
