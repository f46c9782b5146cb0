/*
 * Sends requests to the host and stores the listeners that wait for its answers. The Control
 * overloads for named commands log the call, place a listener they keep in the ClientIdeMessage
 * receiver, then end in ClientCell, which does the sending. The listener is placed first so that
 * an answer finds it however soon it comes. Audio commands take a shorter path: IS_AUDIO_CLIENT
 * turns the number into a name, packs the settings into one string and calls ClientCell directly.
 */
#include "host/bridge/client_ide_system.h"

#include <charconv>

#include "host/bridge/client_ide_message.h"
#include "platform/base/log.h"
#include "platform/base/number_text.h"
#include "platform/device/host_bridge.h"

namespace {

bool isVideo(std::string_view command) {
    return command == ClientIde::Video || command == ClientIde::TestVideo;
}
// Listeners for these yes/no answers can go to the ActionBool queue, where several wait at once,
// unlike the single video slot.
bool isShortcut(std::string_view command) {
    return command == ClientIde::hasShortcut || command == ClientIde::installShortcut ||
           command == ClientIde::isShortcut;
}

void logCell(const char* colour, std::string_view command, std::string_view parameter) {
    eng::logInfo("<color=", colour, "> ============== Cell: ", command, " , parame: ", parameter,
                 " ============ </color>");
}

// The receiver holds the slots; a request made while there is none still goes
// out, but its answer has nowhere to land.
ClientIdeMessage* receiverFor(std::string_view command) {
    ClientIdeMessage* r = ClientIdeMessage::Instance();
    if (!r) eng::logWarning("no host receiver: the answer to ", command, " will not reach its listener");
    return r;
}

std::string formatFloat(float v) {
    char buf[32];
    auto [end, ec] = eng::floatChars(buf, buf + sizeof buf, v);
    // The text is cut at end, so no terminating zero is needed. A failed conversion gives 0, which
    // keeps the field from being empty.
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

void keepVideo(std::string_view command, ClientIdeSystem::BoolListener listener) {
    if (!isVideo(command)) return;
    // There is one video slot: if A waits and B is requested, B's listener replaces A's, and the
    // next answer goes to B. A null listener empties the slot.
    if (ClientIdeMessage* r = receiverFor(command)) r->Action = std::move(listener);
}

}  // namespace

// ADShowVideo with test set becomes TestADShowVideo. isVideo sees the name after this step, which
// is why it checks two names.
std::string ClientIdeSystem::flagged(std::string_view name, bool test) {
    return test ? eng::cat("Test", name) : std::string(name);
}

void ClientIdeSystem::ClientCell(std::string_view command, std::string_view parameter) {
    eng::World* world = nullptr;
    // The receiver's own world comes first; the current world serves requests made while there is
    // no receiver.
    if (ClientIdeMessage* r = ClientIdeMessage::Instance()) world = &r->world();
    if (!world) world = eng::World::current();
    if (!world) {
        eng::logError("host call ", command, " made with no world running; not sent");
        return;
    }
    world->service<eng::HostLink>().send(command, parameter);
}

void ClientIdeSystem::plain(const std::string& command, std::string_view parameter) {
    logCell("#005aff", command, parameter);
    // A video request without a listener still replaces the one waiting.
    keepVideo(command, nullptr);
    ClientCell(command, parameter);
}

// shortcutRule is false for calls that carry a test flag and true for the others. The listener is
// kept for a shortcut command under that rule or for a video command; otherwise it is dropped and
// the request still goes out.
void ClientIdeSystem::withBool(const std::string& command, std::string_view parameter, BoolListener listener,
                               bool shortcutRule) {
    logCell("#fbff00", command, parameter);
    if (shortcutRule && isShortcut(command)) {
        if (ClientIdeMessage* r = receiverFor(command)) r->ActionBool.push_back(std::move(listener));
    } else {
        keepVideo(command, std::move(listener));
    }
    ClientCell(command, parameter);
}

void ClientIdeSystem::Control(std::string_view name) {
    plain(std::string(name), "");
}
void ClientIdeSystem::Control(std::string_view name, std::string_view parameter) {
    plain(std::string(name), parameter);
}
void ClientIdeSystem::Control(std::string_view name, int value) {
    plain(std::string(name), std::to_string(value));
}
void ClientIdeSystem::Control(std::string_view name, std::string_view parameter, BoolListener listener) {
    withBool(std::string(name), parameter, std::move(listener), true);
}
void ClientIdeSystem::Control(std::string_view name, BoolListener listener) {
    withBool(std::string(name), "", std::move(listener), true);
}

void ClientIdeSystem::Control(std::string_view name, TextListener listener) {
    eng::logInfo("<color=#005aff> ============== Cell: ", name,
                 " , parame: 隐私政策内容 ============ </color>");
    // The text slot holds one listener, so a later request replaces the one still waiting.
    if (ClientIdeMessage* r = receiverFor(name)) r->ActionString = std::move(listener);
    ClientCell(name, "");
}

void ClientIdeSystem::Control(std::string_view name, std::string_view parameter, PictureListener listener) {
    logCell("#fbff11", name, parameter);
    // Pictures are served in order of request, so an entry is pushed even when the listener is
    // empty; skipping it would hand that picture to the next request's listener.
    if (ClientIdeMessage* r = receiverFor(name)) r->ActionIMG.push_back(std::move(listener));
    ClientCell(name, parameter);
}
void ClientIdeSystem::Control(std::string_view name, int page, PictureListener listener) {
    Control(name, std::string_view(std::to_string(page)), std::move(listener));
}

void ClientIdeSystem::Control(std::string_view name, ChannelListener listener) {
    Control(name, std::string_view(), std::move(listener));
}
void ClientIdeSystem::Control(std::string_view name, std::string_view parameter, ChannelListener listener) {
    logCell("#fbff00", name, parameter);
    if (ClientIdeMessage* r = receiverFor(name)) r->ActionCh.push_back(std::move(listener));
    ClientCell(name, parameter);
}

void ClientIdeSystem::Control(int command) {
    IS_AUDIO_CLIENT(command, "", true, 0, 0);
}
void ClientIdeSystem::Control(int command, std::string_view resource) {
    IS_AUDIO_CLIENT(command, resource, true, 0, 0);
}

void ClientIdeSystem::IS_AUDIO_CLIENT(int command, std::string_view resource, bool flag, float openTime,
                                      float duration) {
    auto name = ClientIde::audioName(command);
    if (!name) {
        eng::logError("audio command ", command, " is not one of 0..8; nothing sent");
        return;
    }
    // With resource Sounds/Button and flag true, the parameter begins Sounds/Button_true_ and ends
    // with the two times, joined by another underscore.
    ClientCell(*name, eng::cat(resource, "_", flag ? "true" : "false", "_", formatFloat(openTime), "_",
                               formatFloat(duration)));
}
