#pragma once
// A world on the game's own content with a stand-in host that answers the
// picture and channel requests the way the phone's host does when it has no
// pictures of its own, so the real scenes run their whole flow.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/language/language.h"
#include "core/wallet/BrawnManager.h"
#include "frontend/BKMusic.h"
#include "frontend/UIManager1.h"
#include "platform/base/log.h"
#include "platform/base/wall_clock.h"
#include "platform/device/host_bridge.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"
#include "platform/ui/ui_events.h"
#include "tests/test_content.h"

namespace test {

class FrontWorld : public ::testing::Test {
  protected:
    std::unique_ptr<eng::World> world = std::make_unique<eng::World>(test::testContent());
    // Answers "CustomizeImg" (with the built-in page pictures) and "onChannelInfo".
    bool autoAnswer = true;
    std::string channelJson;  // empty: the defaults
    std::vector<std::pair<std::string, std::string>> sent;

    FrontWorld() {
        world->wallClock().setNow(*eng::WallClock::parse("2026-03-04 10:00:00"));
        eng::Log::take();
    }
    ~FrontWorld() override { LanguageManager::mLanguage = Language::English; }

    void frame() {
        world->runFrame(eng::World::kHeadlessStep);
        auto* rec = world->service<eng::HostLink>().recording();
        if (!rec) return;
        for (auto& [method, parameter] : rec->take()) {
            sent.emplace_back(method, parameter);
            if (!autoAnswer) continue;
            if (method == "CustomizeImg")
                world->service<eng::HostLink>().post("callImgArr", parameter + "_QEL_");
            if (method == "onChannelInfo") world->service<eng::HostLink>().post("callChannel", channelJson);
        }
    }
    // Runs whole frames for `seconds` of real time.
    void run(double seconds) {
        int n = static_cast<int>(std::ceil(seconds / eng::World::kHeadlessStep - 1e-9));
        for (int i = 0; i < n; ++i)
            frame();
    }
    void boot(std::string_view scene) {
        world->scenes().switchNow(scene);
        frame();
    }
    std::string scene() { return world->scenes().activeName(); }
    UIManager1& ui() { return world->service<UIManager1>(); }
    eng::Entity* at(std::string_view path) {
        eng::Entity* e = world->findPath(path);
        EXPECT_NE(e, nullptr) << path;
        return e;
    }
    bool shown(std::string_view path) {
        eng::Entity* e = world->findPath(path);
        return e && e->activeInTree();
    }
    // A tap as the player makes it; the frame after delivers what it started.
    void tap(std::string_view path) {
        eng::Entity* e = at(path);
        ASSERT_NE(e, nullptr);
        eng::ClickResult r = world->service<eng::Ui>().click(*e);
        ASSERT_TRUE(r.ok) << path << ": " << r.error;
        frame();
    }
    std::string state(std::string_view panel) {
        BasePanel* p = ui().find(panel);
        if (!p) return "absent";
        if (p->closing()) return "closing";
        return p->entity().activeSelf() ? "shown" : "hidden";
    }
    // The text a panel's label shows.
    std::string text(std::string_view path) {
        eng::Entity* e = at(path);
        auto* l = e ? e->get<eng::Label>() : nullptr;
        return l ? l->text : std::string("<no label>");
    }
    BrawnManager& wallet() { return BrawnManager::Instance(); }
    int stored(std::string_view key) { return world->prefs().getInt(key); }
    bool sentAny(std::string_view method, std::string_view parameter) {
        for (auto& [m, p] : sent)
            if (m == method && p == parameter) return true;
        return false;
    }
};

}  // namespace test
