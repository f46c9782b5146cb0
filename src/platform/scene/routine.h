#pragma once
// Step-wise routines as C++20 coroutines. A routine waits in game time, real
// time or for the next frame; the clocks are distinct types so a wait in the
// wrong clock does not compile by accident:
//
//   eng::Routine blink() {
//       co_await eng::GameSeconds{0.5};
//       co_await eng::RealSeconds{0.2};
//       co_await eng::NextFrame{};
//       co_await other();            // waits for a nested routine to finish
//   }
#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace eng {

class Clock;

struct GameSeconds {
    double seconds;
};
struct RealSeconds {
    double seconds;
};
struct NextFrame {};
struct Until {
    std::function<bool()> condition;
};

class Routine {
  public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    enum class WaitKind { None, Frame, Game, Real, Until, Child };

    struct promise_type {
        WaitKind wait = WaitKind::None;
        double until = 0;
        long frame = 0;
        std::function<bool()> condition;
        Handle child;  // owned: destroyed with this frame
        const Clock* clock = nullptr;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        struct Suspend {
            bool ready = false;
            bool await_ready() const noexcept { return ready; }
            void await_suspend(std::coroutine_handle<>) const noexcept {}
            void await_resume() const noexcept {}
        };
        Suspend await_transform(GameSeconds w);
        Suspend await_transform(RealSeconds w);
        Suspend await_transform(NextFrame);
        Suspend await_transform(Until u);
        Suspend await_transform(Routine&& r);
        ~promise_type() {
            if (child) child.destroy();
        }
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~Routine() {
        if (h_) h_.destroy();
    }

    bool done() const { return !h_ || h_.done(); }
    // Starts the routine on a clock: runs its first segment now.
    void start(const Clock& clock);
    // Resumes the routine if what it waits for has come; returns true when done.
    bool tick();

  private:
    explicit Routine(Handle h) : h_(h) {}
    Handle h_;
};

}  // namespace eng
