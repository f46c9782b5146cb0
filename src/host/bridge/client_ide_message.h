#pragma once
// The receiver of the host's messages: one per process, on an object kept
// across scene loads. It holds the listeners that requests left waiting (one
// video slot, one text slot, and first-in first-out queues for pictures,
// channel parameters and yes/no answers) and serves each answer to the right
// one. Everything the host sends is outside input: a message too large, not
// UTF-8 or badly formed is logged and changes nothing.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "host/bridge/client_ide.h"
#include "host/bridge/client_ide_system.h"
#include "platform/pictures/image_decode.h"
#include "platform/scene/types.h"

class ClientIdeMessage : public eng::Component {
  public:
    // The one live receiver, or null.
    static ClientIdeMessage* Instance();

    ClientIdeSystem::BoolListener Action;  // the video slot
    std::deque<ClientIdeSystem::PictureListener> ActionIMG;
    std::deque<ClientIdeSystem::ChannelListener> ActionCh;
    std::deque<ClientIdeSystem::BoolListener> ActionBool;
    ClientIdeSystem::TextListener ActionString;  // the text slot

    // The last channel parameters received, kept between answers.
    ChannelObj channel;
    bool showAdView = false, showAdIconView = false;  // carried, never read

    // Authored: the built-in picture of page n at index n - 1 (content paths
    // such as "Pictures/Start", read from <path>.png), and the design resolution.
    std::vector<std::string> customizeImgArr;
    int width = 0, height = 0;
    // The main camera's authored orthographic size, captured at each scene load.
    static float OldorthographicSize;

    // Every inbound message comes through here, by name.
    void receive(const std::string& message, const std::string& argument);

    void callMsg(const std::string& text);
    void callFail(const std::string& text);
    void callChannel(const std::string& text);
    void callImgArr(const std::string& text);
    void callBool(const std::string& text);
    void callYSVal(const std::string& text);
    void abMask(const std::string& text);
    void callAcceptOperate(const std::string& text);
    void callNaviteData(const std::string& text);
    void hideNavite(const std::string& text);
    void callIconNaviteData(const std::string& text);
    void IconSetActive(const std::string& text);
    void hideIconNavite(const std::string& text);
    void callSHowPP(const std::string& text);
    void OpenPrivacyPolicy(const std::string& text);
    void AdjustCanvasScalers(const std::string& text);

    // The largest argument a message may carry: a picture answer holds up to the
    // decoder's byte limit in Base64; every other message is small text.
    static size_t argumentLimit(std::string_view message);

    void onCreate() override;
    void onStart() override;
    void onRemove() override;

    static void describe(eng::Describe<ClientIdeMessage>& d) {
        d.field("customizeImgArr", &ClientIdeMessage::customizeImgArr);
        d.field("width", &ClientIdeMessage::width);
        d.field("height", &ClientIdeMessage::height);
    }

  private:
    void onSceneLoaded();
    eng::ImagePtr builtInPicture(int page);
    std::map<std::string, eng::ImagePtr> builtIn_;  // by content path, loaded once
    bool registered_ = false;
};

// Console: the receiver's state as JSON ("ok {...}" or "err ..."): the stored
// channel parameters and how many listeners wait in each slot and queue.
std::string consoleHostState(eng::World& world, std::string_view rest);
