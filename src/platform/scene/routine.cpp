/*
 * Drives coroutines by polling. Each await_transform records in the promise what to wait for and
 * suspends; tick asks due whether that has come, clears the wait and resumes up to the next
 * co_await. start has to come first, because it sets the clock the waits read. A nested routine
 * belongs to the promise that waits for it and advances through due, so ticking the outer routine
 * drives the whole chain.
 */
#include "platform/scene/routine.h"

#include "platform/base/clock.h"
#include "platform/base/log.h"

namespace eng {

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
    // A condition that already holds continues without suspending. An empty one suspends until the
    // next tick, where due counts it as met.
    if (u.condition && u.condition()) return {true};
    wait = WaitKind::Until;
    condition = std::move(u.condition);
    return {};
}

Routine::promise_type::Suspend Routine::promise_type::await_transform(Routine&& r) {
    // Takes the child over and runs its first segment now; a child that finishes in it costs the
    // parent no wait.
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
bool due(Routine::promise_type& p) {
    using K = Routine::WaitKind;
    switch (p.wait) {
        case K::None:
            return true;
        case K::Frame:
            // Strictly greater, so a second tick in the same frame does not resume it.
            return p.clock->frameCount() > p.frame;
        case K::Game:
            return p.clock->time() >= p.until;
        case K::Real:
            return p.clock->realTime() >= p.until;
        case K::Until:
            return !p.condition || p.condition();
        case K::Child: {
            auto& c = p.child.promise();
            // The wait is cleared before resuming, since the child's next co_await writes a new
            // one that must survive.
            if (due(c)) c.wait = K::None, p.child.resume();
            if (!p.child.done()) return false;
            p.child.destroy();
            // Without this the promise's destructor would destroy the child a second time.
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
    p.wait = WaitKind::None;
    p.condition = nullptr;
    h_.resume();
    return h_.done();
}

}  // namespace eng
