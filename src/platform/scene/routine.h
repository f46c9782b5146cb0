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
#include <cstddef>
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

// Where routines' frames live: blocks of a few sizes on free lists, made a batch at
// a time when a size first runs dry, and never handed back to the system. A frame
// larger than the biggest block comes from the heap.
class RoutineFrames {
  public:
    static constexpr std::size_t kSizes[] = {256, 512, 1024, 2048, 4096};
    static constexpr std::size_t kBatch = 16;
    static void* take(std::size_t size);
    static void give(void* frame, std::size_t size) noexcept;
    // A batch for every size that has none spare; a world does this as it is made.
    static void prime();
    // Free blocks of the size class that holds `size` (0 for a size no class holds).
    static std::size_t spare(std::size_t size);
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

        // Frames come from a kept pool: starting a routine in play allocates nothing.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;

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
