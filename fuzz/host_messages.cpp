// The host receiver's inbound messages. The first byte picks the message, the
// rest is its argument; listeners wait in every slot and queue so that each
// answer path runs. The advert messages reach the game's own advert canvases
// (built from its templates), the advert mask and the operation hook; picture
// downloads are refused before they start, so nothing goes to the network.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include <unistd.h>

#include "host/ads/ad_canvas.h"
#include "host/ads/vo_operate.h"
#include "host/bridge/client_ide_message.h"
#include "host/bridge/client_ide_system.h"
#include "host/bridge/host_hooks.h"
#include "platform/base/log.h"
#include "platform/device/host_bridge.h"
#include "platform/pictures/web.h"
#include "platform/scene/content.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"

namespace {

const char* const kMessages[] = {
    "callMsg",
    "callFail",
    "callChannel",
    "callImgArr",
    "callBool",
    "callYSVal",
    "abMask",
    "callAcceptOperate",
    "callNaviteData",
    "hideNavite",
    "callIconNaviteData",
    "IconSetActive",
    "hideIconNavite",
    "callSHowPP",
    "OpenPrivacyPolicy",
    "AdjustCanvasScalers",
    "notAMessage",
};
constexpr size_t kCount = sizeof kMessages / sizeof kMessages[0];

struct Harness {
    std::filesystem::path content;
    std::unique_ptr<eng::World> world;
    ClientIdeMessage* receiver = nullptr;
    size_t sink = 0;

    Harness() {
        eng::Log::setEcho(false);
        content = std::filesystem::temp_directory_path() / ("sc-fuzz-host-" + std::to_string(getpid()));
        std::filesystem::create_directories(content / "scenes");
        std::ofstream(content / "scenes/build.json") << R"({"scenes": ["Start", "VoPrivacyPolicy"]})";
        std::ofstream(content / "scenes/Start.json") << R"({"objects": []})";
        std::ofstream(content / "scenes/VoPrivacyPolicy.json") << R"({"objects": []})";
        world = std::make_unique<eng::World>(content);
        world->scenes().switchNow("Start");
        eng::Entity* e = world->create("ClientIdeMessage");
        e->setActive(false);
        receiver = e->add<ClientIdeMessage>();
        receiver->customizeImgArr = {"Pictures/Missing", ""};
        receiver->width = 1280;
        receiver->height = 720;
        e->setActive(true);

        eng::WebOptions web;
        web.maxTransfers = 0;
        world->service<eng::WebImages>().setOptions(web);
        // Kept across the scene loads that some messages cause.
        for (const char* canvas : {"UI/ADCanvasInfo", "UI/ADCanvasIconInfo"}) {
            std::filesystem::create_directories(content / "UI");
            std::filesystem::copy_file(eng::World::defaultContentDir() / (std::string(canvas) + ".json"),
                                       content / (std::string(canvas) + ".json"),
                                       std::filesystem::copy_options::overwrite_existing);
            world->keep(world->resources().instantiate(canvas));
        }
        eng::Entity* hooks = world->create("Hooks");
        world->keep(hooks);
        hooks->add<VoADMask>()->View = world->create("MaskView", hooks);
        hooks->add<VoOperateFunction>();
        world->runFrame(eng::World::kHeadlessStep);  // start: the components bind their hooks
        world->service<HostHooks>().privacyEntry = [](bool) { return true; };
    }

    ~Harness() {
        world.reset();
        std::error_code ec;
        std::filesystem::remove_all(content, ec);
    }

    void topUp() {
        if (!receiver->Action)
            ClientIdeSystem::Control("ADShowVideo", "FreeHP", true, [this](bool b) { sink += b; });
        if (!receiver->ActionString)
            ClientIdeSystem::Control("YinSiZhengCeVal", [this](const std::string& t) { sink += t.size(); });
        if (receiver->ActionIMG.empty())
            ClientIdeSystem::Control("CustomizeImg", 1,
                                     [this](eng::ImagePtr p) { sink += p ? p->rgba.size() : 1; });
        if (receiver->ActionCh.empty())
            ClientIdeSystem::Control("onChannelInfo",
                                     [this](const ChannelObj& c) { sink += c.entranceArr.size(); });
        if (receiver->ActionBool.empty())
            ClientIdeSystem::Control("onInstallShortcut", [this](bool b) { sink += b; });
        world->service<eng::HostLink>().recording()->take();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness h;
    if (size == 0) return 0;
    h.topUp();
    std::string argument(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Through the link, as the host delivers them, at the start of a frame.
    h.world->service<eng::HostLink>().post(kMessages[data[0] % kCount], std::move(argument));
    h.world->runFrame(eng::World::kHeadlessStep);
    eng::Log::take();
    return 0;
}
