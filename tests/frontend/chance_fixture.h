#pragma once
// The games of chance on the game's own templates: a fixed seed, the host's
// video answer on demand, and taps that may be refused.
#include "platform/base/random.h"
#include "platform/ui/ui_events.h"
#include "tests/frontend/front_fixture.h"

namespace test {

class ChanceWorld : public FrontWorld {
  protected:
    ChanceWorld() { eng::dice().seed(1234); }
    // The host's answer to the waiting rewarded video.
    void answerVideo(bool watched) {
        world->service<eng::HostLink>().post(watched ? "callMsg" : "callFail", watched ? "ok" : "closed");
        frame();
    }
    // Taps when the player could; false (and nothing happens) when the button is hidden, covered or off.
    bool tryTap(std::string_view path) {
        eng::Entity* e = world->findPath(path);
        if (!e) return false;
        bool ok = world->service<eng::Ui>().click(*e).ok;
        frame();
        return ok;
    }
    int countSent(std::string_view method) {
        int n = 0;
        for (auto& [m, p] : sent)
            n += m == method;
        return n;
    }
    // Presses the popup's get button and lets its fade-out end, so what lies under it can be tapped.
    void claimPrize() {
        tap("UICanvas/TipsPanel/Form/Window/GetBtn");
        run(0.6);
    }
    void fresh() {
        wallet().Coins(0);
        wallet().Brawns(10);
    }
};

}  // namespace test
