#pragma once
// The MissionTest city with what the HUD's tests need: taps as a finger
// gives them, the host's traffic, and the host's answer to a video.
#include <utility>
#include <vector>

#include "host/bridge/client_ide_message.h"
#include "shell/console/console_ui.h"
#include "platform/device/host_bridge.h"
#include "tests/gameplay/mission_fixture.h"

namespace test {

class HudScene : public MissionScene {
  protected:
    using Sent = std::vector<std::pair<std::string, std::string>>;

    // A tap on the centre of the object: "ok", or why it did not reach it (hidden, covered).
    std::string tap(std::string_view path) { return eng::consoleClick(*world, path); }
    double timeScale() { return world->clock().timeScale(); }
    Sent hostSent() { return world->service<eng::HostLink>().recording()->take(); }
    bool sentVideo(const std::string& parameter) {
        for (auto& [m, p] : hostSent())
            if (m == "TestADShowVideo" && p == parameter) return true;
        return false;
    }
    // The host's answer to the waiting video, delivered by the next frame.
    void videoAnswer(bool watched) {
        world->service<eng::HostLink>().post(watched ? "callMsg" : "callFail", "done");
        frames(1);
    }
    bool sentNotice() {
        for (auto& [m, p] : hostSent())
            if (m == "ADShowAlert" && p == "Watch the full video to get rewarded!") return true;
        return false;
    }
    void seed(std::initializer_list<std::pair<const char*, int>> ints) {
        for (auto& [k, v] : ints)
            prefs().setInt(k, v);
    }
};

}  // namespace test
