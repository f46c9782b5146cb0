#pragma once
// Input journals: every virtual-input event with the frame it reached the
// game, written as JSON lines so a run can be played again.
//
//   {"format":"steelcity-input","version":1,"step":0.016666666666666666,"now":...,"prefs":{...}}
//   {"f":0,"k":"scene","n":"MissionTest"}
//   {"f":12,"k":"axis","n":"Vertical","v":1}
//   {"f":40,"k":"tap","p":-2,"x":640,"y":360}
//   {"f":41,"k":"step","s":0.0171}
//   {"f":900,"k":"end"}
//
// "f" is the number of frames run when the event arrived; it takes effect in
// the frame after. A file is outside input when read back: every size is
// bounded and a bad line is refused with its line number and field.
#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/math.h"

namespace eng {

enum class InputKind {
    Button,       // n, v (1 down, 0 up)
    Axis,         // n, v
    Key,          // n, v
    MouseMove,    // x, y
    MouseButton,  // n ("0".."2"), v
    PointerDown,  // p, x, y: queued touches and other pointers
    PointerMove,
    PointerUp,
    Tap,    // p, x, y: a press and release delivered at once (the console's click)
    Scene,  // n: a scene the shell loaded at once (console `scene`, the start scene)
    End,    // the last frame of the run
    Step,   // s: the real step of the next frame and those after, where it differs from the header's
};

std::string_view inputKindName(InputKind k);
std::optional<InputKind> inputKindFromName(std::string_view name);

// An event as it passes (names are not copied).
struct InputEventView {
    int64_t frame = 0;
    InputKind kind = InputKind::Button;
    std::string_view name;
    float value = 0;
    int pointer = 0;
    Vec2 pos;
    double step = 0;
};

struct InputEvent {
    int64_t frame = 0;
    InputKind kind = InputKind::Button;
    std::string name;
    float value = 0;
    int pointer = 0;
    Vec2 pos;
    double step = 0;
    InputEventView view() const { return {frame, kind, name, value, pointer, pos, step}; }
};

// Sees every event the virtual-input layer and the UI pointer take.
class InputTap {
  public:
    virtual ~InputTap() = default;
    virtual void onInput(const InputEventView& e) = 0;
};

// What a run starts from, so that a replay starts from the same place.
struct InputLogHeader {
    static constexpr int kVersion = 1;
    double step = 1.0 / 60.0;  // the fixed real frame step of the run
    std::string now;           // the device wall clock at the start, "YYYY-MM-DD HH:MM:SS"
    std::string lang;          // "en" or "zh"
    std::string prefs = "{}";  // the preference store at the start: {"Key":{"t":"int","v":3},...}
    int64_t fromFrame = 0;     // a crash log's first kept frame; earlier input was dropped
    int64_t seed = -1;         // the seed of the game's draws at the start; -1: not told
};

// Limits on what a journal file may hold.
struct InputLogLimits {
    static constexpr size_t kMaxLine = 64 * 1024;  // the header carries the store
    static constexpr size_t kMaxName = 64;
    static constexpr size_t kMaxEvents = 4'000'000;
    static constexpr int64_t kMaxFrame = 100'000'000;  // about 19 days at 60 frames a second
    static constexpr float kMaxCoordinate = 100000;
};

std::string formatHeader(const InputLogHeader& h);
// One event as one line (without the newline), written with no allocation when
// `out` has room: used by the crash ring too.
// Returns the length, or 0 when it does not fit.
size_t formatEvent(const InputEventView& e, char* out, size_t room);
std::string formatEvent(const InputEventView& e);

struct InputLog {
    InputLogHeader header;
    std::vector<InputEvent> events;  // in file order; frames never go back
    int64_t endFrame = -1;           // the "end" line's frame; -1 when the file has none (a crash log)
};

// Reads a journal; on a fault returns nullopt and sets `error` to
// "FILE line N, field "x": what was expected".
std::optional<InputLog> readInputLog(std::istream& in, const std::string& fileName, std::string& error);
std::optional<InputLog> readInputLog(const std::string& path, std::string& error);

// The last seconds of input, kept all the time in fixed slots: each event is
// formatted into its slot when it arrives, so writing the ring out needs no
// allocation and no formatting (a fatal-signal handler writes it with write(2)).
class InputRing {
  public:
    static constexpr size_t kSlotBytes = 192;
    explicit InputRing(size_t slots = 16384, double keepSeconds = 30);

    void add(const InputEventView& e, double realTime);
    // Writes the kept events no older than keepSeconds before `realNow` to the
    // file descriptor; async-signal-safe. Returns the first frame written (or
    // -1 when none) through `firstFrame`.
    bool writeTo(int fd, double realNow, int64_t* firstFrame) const;
    // The first frame writeTo would write (for the header written before it).
    int64_t firstKeptFrame(double realNow) const;
    size_t size() const { return count_.load(std::memory_order_relaxed); }

  private:
    struct Slot {
        double realTime;
        int64_t frame;
        uint16_t length;
        char line[kSlotBytes];
    };
    std::unique_ptr<Slot[]> slots_;
    size_t capacity_;
    double keep_;
    std::atomic<size_t> next_{0}, count_{0};
};

}  // namespace eng
