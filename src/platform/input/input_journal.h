#pragma once
// Keeps the journal of a run's input: to a file when recording (--record),
// and in a ring of the last seconds all the time, for the crash log.
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/input/input.h"
#include "platform/input/input_log.h"

namespace eng {

class InputJournal : public Service, public InputTap {
  public:
    explicit InputJournal(World& world);
    ~InputJournal() override;

    // The run's start, written first to the file and to a crash log. It is
    // taken when the first event or scene load comes, so that what the shell
    // set up before (the store) is the start a replay begins from.
    void setHeaderSource(std::function<InputLogHeader()> source) { source_ = std::move(source); }
    void setHeader(const InputLogHeader& h);
    const std::string& headerText() const { return header_; }
    // Starts writing every event to `path`; false with `error` when it cannot be made.
    bool record(const std::string& path, std::string& error);
    bool recording() const { return file_.is_open(); }
    // Keeps the last `seconds` of input in `slots` fixed slots.
    void keepRing(size_t slots, double seconds);
    const InputRing* ring() const { return ring_.get(); }
    // The last scene the shell loaded, as a ready line for a crash log whose
    // window begins after that load.
    const char* lastSceneLine() const { return sceneLines_[sceneLine_.load()]; }
    // The frame of that load; -1 before any.
    int64_t lastSceneFrame() const { return sceneFrame_.load(); }

    // A scene the shell loads at once (not one the game switches to by itself).
    void noteScene(std::string_view name);
    // Writes the end line and closes the file.
    void finish();

    // Only input from outside the frame is journalled: what game code queues
    // inside a frame (an on-screen button pressing its virtual button) follows
    // from that input and comes again in a replay by itself.
    void onInput(const InputEventView& e) override;
    void onShutdown() override { finish(); }
    // Notes the frame's real step where it differs from the last one (the desktop app's varying frames).
    void onStage(Stage s) override;

  private:
    void ensureHeader();
    World& world_;
    std::function<InputLogHeader()> source_;
    bool headerWritten_ = false;
    std::string header_;
    std::ofstream file_;
    std::string path_;
    std::unique_ptr<InputRing> ring_;
    static constexpr size_t kSceneLine = 512;
    char sceneLines_[2][kSceneLine] = {{0}, {0}};
    std::atomic<int> sceneLine_{0};
    std::atomic<int64_t> sceneFrame_{-1};
    double step_ = -1;  // the step the journal last said; -1 until the header's is known
    void write(const InputEventView& e);
};

}  // namespace eng
