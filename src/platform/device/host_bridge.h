#pragma once
// The bridge to the publisher's host app: outbound, a method of the host called
// by name with one string; inbound, messages (name and argument) that may
// arrive from any thread and are delivered on the main thread at the start of
// the next frame.
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/scene/world.h"

namespace eng {

class HostBridge {
  public:
    virtual ~HostBridge() = default;
    virtual void call(std::string_view method, std::string_view parameter) = 0;
};

// Records every call; tests and the console answer on command.
class RecordingHost : public HostBridge {
  public:
    // Room for a stretch of play's calls: writing one down allocates nothing (short texts).
    RecordingHost() { sent_.reserve(256); }
    void call(std::string_view method, std::string_view parameter) override {
        sent_.emplace_back(std::string(method), std::string(parameter));
    }
    // The calls so far; the list keeps its room.
    std::vector<std::pair<std::string, std::string>> take() {
        std::vector<std::pair<std::string, std::string>> out(std::make_move_iterator(sent_.begin()),
                                                             std::make_move_iterator(sent_.end()));
        sent_.clear();
        return out;
    }
    const std::vector<std::pair<std::string, std::string>>& sent() const { return sent_; }

  private:
    std::vector<std::pair<std::string, std::string>> sent_;
};

class HostLink : public Service {
  public:
    explicit HostLink(World&) : bridge_(std::make_unique<RecordingHost>()) {}

    void setBridge(std::unique_ptr<HostBridge> b) { bridge_ = std::move(b); }
    HostBridge& bridge() { return *bridge_; }
    // The recording host when that is the bridge in use, else null.
    RecordingHost* recording() { return dynamic_cast<RecordingHost*>(bridge_.get()); }

    void send(std::string_view method, std::string_view parameter);

    using Receiver = std::function<void(const std::string& message, const std::string& argument)>;
    // The message receiver; without one, inbound messages are logged and dropped.
    void setReceiver(Receiver r) { receiver_ = std::move(r); }
    // Thread-safe: the phone's activity posts from its own thread.
    void post(std::string message, std::string argument);
    // Delivers what has arrived; called at the host-message stage of a frame.
    void deliver();
    void onStage(Stage s) override {
        if (s == Stage::HostMessages) deliver();
    }

  private:
    std::unique_ptr<HostBridge> bridge_;
    Receiver receiver_;
    std::mutex inboxLock_;
    std::vector<std::pair<std::string, std::string>> inbox_;
};

}  // namespace eng
