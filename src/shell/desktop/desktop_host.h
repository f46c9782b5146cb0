#pragma once
// The desktop stand-in for the publisher's host app. It answers each request
// the way the phone's host would: a rewarded video is a full-screen overlay
// with a countdown ("callMsg" at the end) and a close button ("callFail"
// before it); channel parameters come from a JSON file or a built-in default;
// pictures, the privacy text and native advert data come from files under
// content/host/; notices show on screen; vibration shakes the picture; quitting
// ends the program. Every request is logged. Its menu (F2) sends what a phone's
// host sends on its own: the lucky-bag operations and a native advert.
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/device/host_bridge.h"
#include "shell/desktop/draw_list.h"
#include "shell/desktop/host_script.h"

namespace shell::desk {

// The channel parameters answered to "onChannelInfo" when no file is given.
const std::string& defaultChannelJson();
// Reads a channel file: one JSON object (comments allowed) whose known keys
// have the types the game reads. Null with the reason naming the file and key.
std::optional<std::string> loadChannelFile(const std::string& file, std::string& error);

std::string base64(const std::vector<unsigned char>& bytes);

class DesktopHost : public eng::HostBridge {
  public:
    struct Config {
        std::filesystem::path hostDir;  // content/host
        std::string channelJson = defaultChannelJson();
        std::optional<HostScript> script;
        double videoSeconds = 5;
        double noticeSeconds = 2.5;
    };
    DesktopHost(eng::HostLink& link, Config config);

    void call(std::string_view method, std::string_view parameter) override;
    // Once a frame with the real time that passed: countdowns, delayed answers, notices.
    void update(double realSeconds);

    // A press at a screen point (pixels from the lower-left). True when the
    // host's overlay took it, so the game must not see it.
    bool pointerDown(eng::Vec2 position, int width, int height);
    // The video overlay covers the game: input goes to it alone.
    bool coversGame() const { return video_.has_value(); }
    bool quitRequested() const { return quit_; }

    void appendOverlay(DrawList& list, int width, int height) const;

    // The host's menu: each entry posts one message to the game, as the phone's host does
    // when the publisher asks for it.
    struct MenuEntry {
        std::string label;
        std::string message, argument;
    };
    const std::vector<MenuEntry>& menu() const;
    void toggleMenu() { menuOpen_ = !menuOpen_; }
    bool menuOpen() const { return menuOpen_; }
    PixelRect menuEntryRect(size_t entry, int width, int height) const;
    // Sends the entry's message and closes the menu; false when there is no such entry
    // (or, for the native advert, no advert file).
    bool pick(size_t entry);
    // The entry whose label or argument holds `name` (case-insensitive), if any.
    std::optional<size_t> findEntry(std::string_view name) const;
    eng::Vec2 shake() const;

    // What the overlay shows, for tests and screenshots.
    enum class VideoPhase { Playing, Watched, Closed };
    struct Video {
        std::string parameter;
        double remaining = 0;
        VideoPhase phase = VideoPhase::Playing;
        double linger = 0;  // the result stays on screen this long
    };
    const std::optional<Video>& video() const { return video_; }
    PixelRect closeButton(int width, int height) const;
    std::vector<std::string> notices() const;
    // Shows a line on screen for a while, as the host app shows its toasts.
    void notice(std::string text);

  private:
    struct Pending {
        double due;
        std::string message, argument;
    };
    void answer(std::string message, std::string argument, double delay = 0);
    void builtIn(std::string_view method, std::string_view parameter);
    void startVideo(std::string_view parameter);
    std::optional<std::string> readHostFile(const std::string& name, size_t limit) const;

    eng::HostLink& link_;
    Config config_;
    double now_ = 0;
    std::vector<Pending> pending_;
    std::optional<Video> video_;
    struct Notice {
        std::string text;
        double until;
    };
    std::deque<Notice> notices_;
    double shakeUntil_ = -1;
    bool quit_ = false;
    bool menuOpen_ = false;
};

}  // namespace shell::desk
