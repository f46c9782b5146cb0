/*
 * Defines the vocabulary shared by the two directions of the host bridge. Constants name the
 * outgoing requests, while the enumerations and ChannelObj hold what an incoming channel answer
 * says. applyChannelAnswer fills the record that ClientIdeMessage stores, callChannel hands a copy
 * to a waiting listener, and channelToJson shows it on the console. The enumerators double as
 * indexes into the name arrays of client_ide.cpp, so the two must change together.
 */
#pragma once
// The wire names of the host protocol, the channel and platform enumerations,
// and the channel parameter record that channel listeners receive.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/scene/serialize.h"

// The text on the right is what counts on the wire, and it often differs from the constant's name:
// Yscl stands for "YinSiZhengCe".
struct ClientIde {
    static constexpr std::string_view Img = "CustomizeImg";
    static constexpr std::string_view Interstitial = "ADInterstitial";
    static constexpr std::string_view Video = "ADShowVideo";
    static constexpr std::string_view NativeNt = "ADShowNativeNt";
    static constexpr std::string_view Native = "ADShowNative";
    // The spelling inside the quotes is part of the protocol; altering it makes a different
    // message.
    static constexpr std::string_view iconNative = "showIconNavtive";
    static constexpr std::string_view HideNative = "ADHideNative";
    static constexpr std::string_view Quit = "ADShowQuit";
    static constexpr std::string_view MoreExciting = "ADShowMoreExciting";
    static constexpr std::string_view Yscl = "YinSiZhengCe";
    static constexpr std::string_view YsclVal = "YinSiZhengCeVal";
    static constexpr std::string_view Alert = "ADShowAlert";
    static constexpr std::string_view Toast = "ADShowTost";
    static constexpr std::string_view TestNative = "TestADShowNative";
    static constexpr std::string_view TestInterstitial = "TestADInterstitial";
    static constexpr std::string_view TestVideo = "TestADShowVideo";
    // Sent by ClientIdeMessage::onCreate, after the receiver has been installed.
    static constexpr std::string_view Ready = "onReady";
    static constexpr std::string_view ChannelInfo = "onChannelInfo";
    static constexpr std::string_view Logout = "onLogout";
    static constexpr std::string_view ABPath = "onAbPath";
    static constexpr std::string_view ReqOperate = "onReqOperate";
    static constexpr std::string_view onSideBar = "onShowSideCardView";
    static constexpr std::string_view onInit = "onInit";
    static constexpr std::string_view EnterGame = "onEnterGame";
    static constexpr std::string_view vibShort = "onVibrateShort";
    static constexpr std::string_view vibLong = "onVibrateLong";
    static constexpr std::string_view hasShortcut = "onHasShortcutInstalled";
    static constexpr std::string_view installShortcut = "onInstallShortcut";
    static constexpr std::string_view isShortcut = "isStartupByShortcut";

    // Audio command numbers; 3 and 4 are sent as "OpenMusic" and "OpenSound".
    static constexpr int PlayMusic = 1;
    static constexpr int PlaySound = 2;
    static constexpr int SetMusic = 3;
    static constexpr int SetSound = 4;
    static constexpr int StopMusic = 5;
    static constexpr int StopSound = 6;
    static constexpr int PauseMusic = 7;
    static constexpr int PauseSound = 8;

    // The method name sent for an audio command: "" for 0, null outside 0..8.
    static std::optional<std::string_view> audioName(int command);
};

// Numbered without gaps from 0, since a value is used directly as an index into the names. A new
// channel needs its name at the same position there.
enum class Channel {
    Null = 0,
    vivo,
    huawei,
    huawei_o,
    huawei_blank,
    test,
    xiaomi,
    oppo,
    honor,
    honor_o,
    douyin,
    douyin_rpk,
    vivo_rpk,
    vivo_o_rpk,
    oppo_rpk,
    oppo_o_rpk,
    xiaomi_rpk,
    xiaomi_o_rpk,
    huawei_rpk,
    huawei_o_rpk,
    honor_rpk,
    honor_o_rpk,
    google,
    g233,
    wx,
    ohmo,
    other,
};

// Null is 7, so a Platform set to zero means Android; use Null explicitly for "none".
enum class Platform { Android = 0, Ios, WebGL, Ohmo, Rpk, Ohter, Pc, Null };

// Exact, case-sensitive names, as the host sends them.
std::optional<Channel> channelFromName(std::string_view name);
std::optional<Platform> platformFromName(std::string_view name);
// Gives "?" for a value outside the enumeration, which channelFromName does not turn back into a
// channel.
std::string_view channelName(Channel c);
std::string_view platformName(Platform p);

namespace eng {
// Must be visible before any use of EnumNames<Channel>, because a specialisation declared after
// the general template has been instantiated is ill-formed.
template <>
struct EnumNames<Channel> {
    static const std::vector<std::pair<const char*, Channel>> table;
};
template <>
struct EnumNames<Platform> {
    static const std::vector<std::pair<const char*, Platform>> table;
};
}  // namespace eng

// The defaults here are the ones applyChannelAnswer writes for absent keys; keep both alike.
struct ChannelObj {
    Channel initChannel = Channel::Null;
    std::string mail;
    bool moreGames = false;
    bool ysclBtn = false;
    bool showMail = false;
    bool showAdIcon = false;
    bool showLogout = false;
    bool showExit = false;
    bool showSideCard = false;
    Platform platform = Platform::Null;
    // Entry i is the piece at position i of the host's "entrance" text. It may be empty or shorter
    // than expected, so check the size before indexing.
    std::vector<bool> entranceArr;
    std::string SCIauthor;
    std::string SCInumber;
    int AGE = 0;
    // Any int can arrive here, negative ones included; only the range of the type is checked.
    int safeSize = 0;

    ChannelObj() = default;
    // Seven bools stand side by side, with showLogout before showExit, so swapped arguments still
    // compile. The platform comes second here, although the member is declared after the bools.
    ChannelObj(Channel initChannel, Platform platform, std::string mail, bool moreGames, bool ysclBtn,
               bool showMail, bool showAdIcon, bool showLogout, bool showExit, bool showSideCard,
               int safeSize, std::vector<bool> entranceArr, std::string SCIauthor, std::string SCInumber,
               int AGE);

    // Compares every member, and takes in new ones by itself.
    bool operator==(const ChannelObj&) const = default;
};

eng::Json channelToJson(const ChannelObj& c);
