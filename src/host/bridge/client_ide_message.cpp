/*
 * Receives the host's messages and hands each to the code that waits for it. The bridge calls
 * receive, which finds the handler in kRoutes, checks size and encoding, and runs it. Answers go
 * to listeners stored in slots and queues of the component, while commands go to other components
 * through the functions in HostHooks, which may be unset. onCreate picks the one live receiver and
 * installs it before telling the host it is ready; onSceneLoaded later refits the camera and
 * canvases.
 */
#include "host/bridge/client_ide_message.h"

#include <charconv>

#include "host/bridge/channel_answer.h"
#include "host/bridge/host_hooks.h"
#include "host/bridge/inbound.h"
#include "host/bridge/screen_fit.h"
#include "platform/base/log.h"
#include "platform/device/host_bridge.h"
#include "platform/scene/content.h"
#include "platform/scene/resource_path.h"
#include "platform/scene/scenes.h"

ENG_COMPONENT(ClientIdeMessage)

float ClientIdeMessage::OldorthographicSize = 0;

namespace {

// Holds a handle instead of a raw pointer and is created on first use, so it does not depend on
// the order of static initialisation.
eng::Handle<ClientIdeMessage>& instance() {
    static eng::Handle<ClientIdeMessage> h;
    return h;
}

using Handler = void (ClientIdeMessage::*)(const std::string&);
// The handler is a pointer to member, which lets kRoutes be a compile-time table; receive supplies
// the object.
struct Route {
    std::string_view name;
    Handler handler;
};
// The only names the host can call. They must be distinct: the search in receive does not stop at
// a match, so the last of two equal rows would win.
constexpr Route kRoutes[] = {
    {"callMsg", &ClientIdeMessage::callMsg},
    {"callFail", &ClientIdeMessage::callFail},
    {"callChannel", &ClientIdeMessage::callChannel},
    {"callImgArr", &ClientIdeMessage::callImgArr},
    {"callBool", &ClientIdeMessage::callBool},
    {"callYSVal", &ClientIdeMessage::callYSVal},
    {"abMask", &ClientIdeMessage::abMask},
    {"callAcceptOperate", &ClientIdeMessage::callAcceptOperate},
    {"callNaviteData", &ClientIdeMessage::callNaviteData},
    {"hideNavite", &ClientIdeMessage::hideNavite},
    {"callIconNaviteData", &ClientIdeMessage::callIconNaviteData},
    {"IconSetActive", &ClientIdeMessage::IconSetActive},
    {"hideIconNavite", &ClientIdeMessage::hideIconNavite},
    {"callSHowPP", &ClientIdeMessage::callSHowPP},
    {"OpenPrivacyPolicy", &ClientIdeMessage::OpenPrivacyPolicy},
    {"AdjustCanvasScalers", &ClientIdeMessage::AdjustCanvasScalers},
};

// 1048576 bytes, for all messages but callImgArr.
constexpr size_t kTextLimit = 1u << 20;

std::optional<int> parsePage(std::string_view s) {
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be the number: "3" is a page, while "3a", " 3" and an empty text are
    // not. "-1" does parse, and builtInPicture turns it down.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// A listener is taken out of its slot before it runs, so one that asks again
// from inside its call keeps its new request.
template <class F, class... A>
void serve(F listener, A&&... args) {
    if (listener) listener(std::forward<A>(args)...);
}

}  // namespace

ClientIdeMessage* ClientIdeMessage::Instance() {
    return instance().get();
}

size_t ClientIdeMessage::argumentLimit(std::string_view message) {
    if (message == "callImgArr") {
        // Base64 uses 4 characters for 3 bytes, and the + 1 covers a partial last group. With a
        // maxBytes of 300 this gives 404, and the limit becomes 404 + 12 + 64 = 480. A two-byte
        // line break per 76 columns adds 1/38, which stays within the 1/32 allowed; the 64 leaves
        // space for the page and separator.
        size_t base64 = (eng::ImageLimits{}.maxBytes / 3 + 1) * 4;
        return base64 + base64 / 32 + 64;  // room for line breaks every 76 columns
    }
    return kTextLimit;
}

// The checks run from cheap to costly: name, then length, then a scan of the text. Handlers may
// therefore rely on UTF-8 of limited size, a promise that does not hold for a direct call to one
// of them.
void ClientIdeMessage::receive(const std::string& message, const std::string& argument) {
    const Route* route = nullptr;
    for (const Route& r : kRoutes)
        if (r.name == message) route = &r;
    if (!route) {
        eng::logWarning("host message \"", validUtf8(message) ? clipForLog(message, 64) : "(not UTF-8)",
                        "\" is not one the game knows; dropped");
        return;
    }
    if (argument.size() > argumentLimit(message)) {
        eng::logWarning("host message \"", message, "\" dropped: ", argument.size(), " bytes, more than ",
                        argumentLimit(message));
        return;
    }
    if (!validUtf8(argument)) {
        eng::logWarning("host message \"", message, "\" dropped: its text is not UTF-8");
        return;
    }
    // A standard exception from a handler, or from a listener it serves, ends here and is logged,
    // so it does not travel back into the bridge.
    try {
        (this->*route->handler)(argument);
    } catch (const std::exception& e) {
        eng::logError("host message \"", message, "\" failed: ", e.what());
    }
}

void ClientIdeMessage::callMsg(const std::string& text) {
    eng::logInfo("接收成功");
    // An empty text leaves the listener in its slot, to be served by a later callMsg or callFail.
    // Both use the same slot, so whichever comes first empties it.
    if (!text.empty() && Action) serve(std::exchange(Action, nullptr), true);
}

void ClientIdeMessage::callFail(const std::string& text) {
    eng::logInfo("err：", clipForLog(text));
    if (Action) serve(std::exchange(Action, nullptr), false);
}

// An empty text means "use what is stored": the record is left alone and still goes to a listener.
// Each answer serves one listener, the oldest, and an answer that was not applied in full serves
// none.
void ClientIdeMessage::callChannel(const std::string& text) {
    if (text.empty())
        eng::logInfo("使用默认参数");
    else if (!applyChannelAnswer(channel, text))
        return;
    if (ActionCh.empty()) return;
    auto listener = std::move(ActionCh.front());
    ActionCh.pop_front();
    // The listener gets a copy, apart from the stored record that a further answer may overwrite
    // while it runs.
    ChannelObj record = channel;
    serve(std::move(listener), record);
}

// The text is a page, the separator and a Base64 picture. "3_QEL_" has no picture and selects
// customizeImgArr[2]; with data after the separator the page is used for log lines only. Answers
// carry no request id, so the oldest listener is served whatever the page.
void ClientIdeMessage::callImgArr(const std::string& text) {
    static constexpr std::string_view kSep = "_QEL_";
    size_t sep = text.find(kSep);
    if (sep == std::string::npos) {
        eng::logWarning("picture answer without the separator ", kSep, "; dropped");
        return;
    }
    auto page = parsePage(std::string_view(text).substr(0, sep));
    if (!page) {
        eng::logWarning("picture answer with the page \"", clipForLog(text.substr(0, sep), 32),
                        "\", not a number; dropped");
        return;
    }
    if (ActionIMG.empty()) {
        eng::logWarning("picture answer for page ", *page, " with no request waiting; dropped");
        return;
    }
    std::string_view image = std::string_view(text).substr(sep + kSep.size());
    if (!image.empty()) {
        std::string why;
        // Data that cannot be decoded still uses up the front listener, which then receives a null
        // picture and must allow for it.
        eng::ImagePtr picture = eng::decodeBase64Image(image, {}, &why);
        if (!picture) eng::logWarning("picture answer for page ", *page, " is not a picture: ", why);
        auto listener = std::move(ActionIMG.front());
        ActionIMG.pop_front();
        serve(std::move(listener), std::move(picture));
        return;
    }
    eng::ImagePtr builtIn = builtInPicture(*page);
    if (!builtIn) {
        eng::logWarning("picture answer for page ", *page, ": no built-in picture for that page; dropped");
        return;
    }
    // Taken from the queue only once a picture is at hand, so a dropped answer leaves the order of
    // waiting listeners unchanged.
    auto listener = std::move(ActionIMG.front());
    ActionIMG.pop_front();
    serve(std::move(listener), std::move(builtIn));
    eng::logInfo("没有自定义图片使用默认参数");
}

// Pages count from 1, and a page outside the list or with an empty path gives null. Pictures are
// kept by path, so two pages with the same path share one. Failures are not kept, and the next
// request tries the file again.
eng::ImagePtr ClientIdeMessage::builtInPicture(int page) {
    if (page < 1 || static_cast<size_t>(page) > customizeImgArr.size()) return nullptr;
    const std::string& path = customizeImgArr[static_cast<size_t>(page) - 1];
    if (path.empty()) return nullptr;
    if (auto it = builtIn_.find(path); it != builtIn_.end()) return it->second;
    // Checked before the path is turned into a file name, so that only content paths reach
    // fileFor.
    if (!eng::isSafeResourcePath(path)) {
        eng::logError("built-in picture \"", path, "\" is not a content path");
        return nullptr;
    }
    std::string why;
    eng::ImagePtr picture = eng::loadImageFile(world().resources().fileFor(path, ".png"), {}, &why);
    if (!picture) {
        eng::logError("built-in picture ", path, ".png cannot be used: ", why);
        return nullptr;
    }
    builtIn_.emplace(path, picture);
    return picture;
}

void ClientIdeMessage::callBool(const std::string& text) {
    if (ActionBool.empty()) {
        eng::logWarning("yes/no answer with no request waiting; dropped");
        return;
    }
    auto listener = std::move(ActionBool.front());
    ActionBool.pop_front();
    // Only the exact text "true" means yes; "TRUE", "1" and an empty text all mean no.
    serve(std::move(listener), text == "true");
}

void ClientIdeMessage::callYSVal(const std::string& text) {
    if (text.empty()) eng::logInfo("没有接收到参数");
    // Unlike callMsg, an empty text is passed on and uses up the listener.
    if (ActionString) serve(std::exchange(ActionString, nullptr), text);
}

void ClientIdeMessage::abMask(const std::string&) {
    auto& hooks = world().service<HostHooks>();
    if (hooks.hideAdMask) hooks.hideAdMask();
}

void ClientIdeMessage::callAcceptOperate(const std::string& text) {
    auto& hooks = world().service<HostHooks>();
    if (hooks.acceptOperate) hooks.acceptOperate(text);
}

void ClientIdeMessage::callNaviteData(const std::string& text) {
    eng::logInfo("接受到调用命令================>");
    std::string why;
    auto data = parseNativeAdData(text, &why);
    if (!data) {
        eng::logInfo("原生加载失败");
        eng::logWarning("native advert data rejected: ", why);
        return;
    }
    auto& hooks = world().service<HostHooks>();
    // The same line is logged when no component has set the hook and when the hook reports failure
    // by returning false.
    if (!hooks.showNativeAd || !hooks.showNativeAd(*data)) eng::logInfo("请添加广告预制体");
}

void ClientIdeMessage::hideNavite(const std::string&) {
    auto& hooks = world().service<HostHooks>();
    if (!hooks.hideNativeAd || !hooks.hideNativeAd()) eng::logInfo("请添加广告预制体");
}

void ClientIdeMessage::callIconNaviteData(const std::string& text) {
    eng::logInfo("接受到调用命令================>");
    std::string why;
    auto data = parseNativeAdData(text, &why);
    if (!data) {
        eng::logInfo("原生ICON加载失败");
        eng::logWarning("icon advert data rejected: ", why);
        return;
    }
    auto& hooks = world().service<HostHooks>();
    if (!hooks.showIconAd || !hooks.showIconAd(*data)) eng::logInfo("请添加广告预制体");
}

void ClientIdeMessage::IconSetActive(const std::string& text) {
    auto& hooks = world().service<HostHooks>();
    if (hooks.setIconAdShown) hooks.setIconAdShown(text == "true");
}

void ClientIdeMessage::hideIconNavite(const std::string&) {
    auto& hooks = world().service<HostHooks>();
    if (!hooks.hideIconAd || !hooks.hideIconAd()) eng::logInfo("请添加ICON广告预制体");
}

void ClientIdeMessage::callSHowPP(const std::string& text) {
    auto& hooks = world().service<HostHooks>();
    // Only the exact text "jump" passes true; any other text still calls the hook, with false.
    if (hooks.privacyEntry) hooks.privacyEntry(text == "jump");
}

void ClientIdeMessage::OpenPrivacyPolicy(const std::string&) {
    try {
        world().scenes().load("VoPrivacyPolicy");
    } catch (const eng::ContentError& e) {
        eng::logError("cannot open the privacy scene: ", e.what());
    }
}

// Fits camera and canvases to a screen. The size comes from the text, such as "1080_1920", or from
// the screenSize hook when the text is empty. A malformed text ends the call and does not fall
// back to the hook.
void ClientIdeMessage::AdjustCanvasScalers(const std::string& text) {
    auto& hooks = world().service<HostHooks>();
    std::optional<eng::Vec2> screen;
    if (!text.empty()) {
        screen = parseScreenSize(text);
        if (!screen) {
            eng::logWarning("screen size \"", clipForLog(text, 32), "\" is not width_height; ignored");
            return;
        }
    } else if (hooks.screenSize) {
        screen = hooks.screenSize();
    }
    if (!screen) return;  // headless: no screen to fit
    std::optional<float> ortho;
    // The hook only tells whether there is a main camera. The size used is the one captured at
    // scene load, because starting from the current size would scale an already fitted camera
    // again on each call.
    if (hooks.mainCameraOrthoSize && hooks.mainCameraOrthoSize()) ortho = OldorthographicSize;
    auto fit = fitScreen(*screen, {static_cast<float>(width), static_cast<float>(height)}, ortho);
    if (!fit) {
        eng::logWarning("screen adaptation skipped: the screen ", screen->x, "x", screen->y,
                        " or the design resolution ", width, "x", height, " is not positive");
        return;
    }
    if (fit->orthoSize && hooks.setMainCameraOrthoSize) hooks.setMainCameraOrthoSize(*fit->orthoSize);
    if (!hooks.setCanvasMatch) return;
    for (eng::Vec2 ref : hooks.setCanvasMatch(fit->match))
        eng::logInfo("Canvas ReferenceResolution: (", ref.x, ", ", ref.y, ")");
}

void ClientIdeMessage::onSceneLoaded() {
    auto& hooks = world().service<HostHooks>();
    if (hooks.mainCameraOrthoSize)
        if (auto size = hooks.mainCameraOrthoSize()) OldorthographicSize = *size;
    AdjustCanvasScalers("");
}

void ClientIdeMessage::onCreate() {
    // A second receiver, for instance from a scene loaded again, removes its own object and leaves
    // registered_ false, which makes onStart and onRemove skip it.
    if (ClientIdeMessage* other = Instance(); other && other != this) {
        eng::logInfo("销毁自身");
        world().remove(&entity());
        return;
    }
    eng::logInfo("赋值自身instance");
    instance() = eng::Handle<ClientIdeMessage>(this);
    registered_ = true;
    world().keep(&entity());
    channel = ChannelObj{};
    showAdView = showAdIconView = false;
    // The closure holds a handle and looks it up per message, so a message that arrives after the
    // component is gone is ignored.
    world().service<eng::HostLink>().setReceiver(
        [self = eng::Handle<ClientIdeMessage>(this)](const std::string& m, const std::string& a) {
            if (ClientIdeMessage* r = self.get()) r->receive(m, a);
        });
    // Last on purpose: the host may answer as soon as it hears this, and by now the receiver is
    // installed and the record reset.
    ClientIdeSystem::Control(ClientIde::Ready);
}

void ClientIdeMessage::onStart() {
    // A duplicate must not listen, or each scene load would be fitted twice.
    if (!registered_) return;
    world().scenes().addLoadedListener(lifeline(), [this](eng::Scene&) { onSceneLoaded(); });
}

void ClientIdeMessage::onRemove() {
    // A duplicate stops here, because clearing the receiver would cut off the live one.
    if (!registered_) return;
    if (Instance() == this) instance().reset();
    world().service<eng::HostLink>().setReceiver(nullptr);
}

std::string consoleHostState(eng::World& world, std::string_view) {
    ClientIdeMessage* r = ClientIdeMessage::Instance();
    // The receiver is one per process, so it may belong to a world other than the one the console
    // asks about.
    if (!r || &r->world() != &world) return "err no host receiver in this world";
    eng::Json state = {{"channel", channelToJson(r->channel)},
                       {"videoWaiting", static_cast<bool>(r->Action)},
                       {"textWaiting", static_cast<bool>(r->ActionString)},
                       {"pictureQueue", r->ActionIMG.size()},
                       {"channelQueue", r->ActionCh.size()},
                       {"boolQueue", r->ActionBool.size()}};
    return "ok " + state.dump();
}
