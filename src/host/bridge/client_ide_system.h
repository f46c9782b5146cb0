#pragma once
// The one way game code talks to the host app. Every request is a command name
// and one string parameter; a listener, when given, waits in the receiver's
// slot or queue for the host's answer (see ClientIdeMessage).
//
//   ClientIdeSystem::Control("ADShowVideo", "FreeHP", true, [](bool watched) { ... });
//   ClientIdeSystem::Control("onReqOperate", 3);
//   ClientIdeSystem::Control(ClientIde::PlaySound, "Sounds/Button");
#include <concepts>
#include <functional>
#include <string>
#include <string_view>

#include "host/bridge/client_ide.h"
#include "platform/pictures/image_decode.h"

class ClientIdeSystem {
  public:
    using BoolListener = std::function<void(bool)>;
    using TextListener = std::function<void(const std::string&)>;
    using PictureListener = std::function<void(eng::ImagePtr)>;  // null: no picture
    using ChannelListener = std::function<void(const ChannelObj&)>;

    // The test flag puts "Test" in front of the name when set. The flag
    // overloads take exactly bool, so a string literal never lands in them.
    static void Control(std::string_view name);
    static void Control(std::string_view name, std::string_view parameter);
    static void Control(std::string_view name, int value);
    template <std::same_as<bool> B>
    static void Control(std::string_view name, B test) {
        plain(flagged(name, test), "");
    }
    template <std::same_as<bool> B>
    static void Control(std::string_view name, std::string_view parameter, B test) {
        plain(flagged(name, test), parameter);
    }
    template <std::same_as<bool> B>
    static void Control(std::string_view name, std::string_view parameter, B test, BoolListener listener) {
        withBool(flagged(name, test), parameter, std::move(listener), false);
    }
    static void Control(std::string_view name, std::string_view parameter, BoolListener listener);
    static void Control(std::string_view name, BoolListener listener);
    static void Control(std::string_view name, TextListener listener);
    static void Control(std::string_view name, std::string_view parameter, PictureListener listener);
    static void Control(std::string_view name, int page, PictureListener listener);
    static void Control(std::string_view name, ChannelListener listener);
    static void Control(std::string_view name, std::string_view parameter, ChannelListener listener);

    // Audio commands (ClientIde::PlayMusic .. PauseSound), sent through IS_AUDIO_CLIENT.
    static void Control(int command);
    template <std::same_as<bool> B>
    static void Control(int command, B flag) {
        IS_AUDIO_CLIENT(command, "", flag, 0, 0);
    }
    static void Control(int command, std::string_view resource);
    template <std::same_as<bool> B>
    static void Control(int command, std::string_view resource, B loop) {
        IS_AUDIO_CLIENT(command, resource, loop, 0, 0);
    }
    // Sends the audio name of command with "resource_flag_openTime_duration"; no log line.
    static void IS_AUDIO_CLIENT(int command, std::string_view resource, bool flag, float openTime,
                                float duration);

    // Calls the host's method `command` with `parameter`; the answer, if any, comes later.
    static void ClientCell(std::string_view command, std::string_view parameter);

  private:
    static std::string flagged(std::string_view name, bool test);
    static void plain(const std::string& command, std::string_view parameter);
    static void withBool(const std::string& command, std::string_view parameter, BoolListener listener,
                         bool shortcutRule);
};
