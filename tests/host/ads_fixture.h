#pragma once
// The host fixture with the game's own advert templates and privacy scene
// copied into its content folder, and helpers to run frames and downloads.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/language/language.h"
#include "host/host_fixture.h"
#include "platform/pictures/web.h"
#include "platform/scene/content.h"

// Records like the test host and fails the calls to one method, as an
// activity without that method would.
// Sets the game's language for one test and puts it back after.
struct LanguageScope {
    explicit LanguageScope(Language l) : saved(LanguageManager::mLanguage) { LanguageManager::mLanguage = l; }
    ~LanguageScope() { LanguageManager::mLanguage = saved; }
    Language saved;
};

class FailingHost : public eng::HostBridge {
  public:
    explicit FailingHost(std::string failing) : failing_(std::move(failing)) {}
    void call(std::string_view method, std::string_view parameter) override {
        sent.emplace_back(std::string(method), std::string(parameter));
        if (method == failing_) throw std::runtime_error("the activity has no such method");
    }
    std::vector<std::pair<std::string, std::string>> sent;

  private:
    std::string failing_;
};

class AdsTest : public HostTest {
  protected:
    using Sent = std::vector<std::pair<std::string, std::string>>;

    AdsTest() {
        for (const char* f : {"UI/ADCanvasInfo.json", "UI/ADCanvasIconInfo.json"})
            copyGameFile(f);
        sent();
        logs();
    }

    void copyGameFile(const std::string& relative, const std::string& as = "") {
        std::ifstream in(eng::World::defaultContentDir() / relative, std::ios::binary);
        ASSERT_TRUE(in) << relative;
        std::ostringstream s;
        s << in.rdbuf();
        writeFile(as.empty() ? relative : as, s.str());
    }

    void frames(int n = 1) {
        for (int i = 0; i < n; ++i)
            world_->runFrame(eng::World::kHeadlessStep);
    }

    // Runs frames until `done` holds or `seconds` of wall time pass.
    bool runUntil(const std::function<bool()>& done, double seconds = 10) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            frames();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Downloads from the loopback test server.
    void allowLoopbackDownloads(long totalTimeoutMs = 3000) {
        eng::WebOptions o;
        o.allowPrivateAddresses = true;
        o.connectTimeoutMs = 2000;
        o.totalTimeoutMs = totalTimeoutMs;
        world_->service<eng::WebImages>().setOptions(o);
    }
    bool downloadsDone() {
        return runUntil([this] { return world_->service<eng::WebImages>().inFlight() == 0; });
    }
};
