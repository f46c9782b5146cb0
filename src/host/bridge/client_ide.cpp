/*
 * Translates enumeration values to and from the host's names and writes a channel record out as
 * JSON. Constant arrays hold the names, and a value's number is its index there, so the channel
 * and platform arrays each serve both directions of lookup and the EnumNames table. A name or
 * audio command that matches nothing gives nullopt, while an enumeration value out of range gives
 * "?".
 */
#include "host/bridge/client_ide.h"

#include <array>

namespace {

// Must keep the order of Channel: "vivo" at index 1 is Channel::vivo. A name inserted in only one
// of the two shifts all that follow, and a missing one leaves an empty entry at the end without a
// compile error.
constexpr std::array<std::string_view, 27> kChannels = {
    "Null",        "vivo",       "huawei",     "huawei_o",     "huawei_blank", "test",         "xiaomi",
    "oppo",        "honor",      "honor_o",    "douyin",       "douyin_rpk",   "vivo_rpk",     "vivo_o_rpk",
    "oppo_rpk",    "oppo_o_rpk", "xiaomi_rpk", "xiaomi_o_rpk", "huawei_rpk",   "huawei_o_rpk", "honor_rpk",
    "honor_o_rpk", "google",     "g233",       "wx",           "ohmo",         "other",
};
// Must keep the order of Platform, where Null comes last, at 7, and not first as in kChannels.
constexpr std::array<std::string_view, 8> kPlatforms = {"Android", "Ios",   "WebGL", "Ohmo",
                                                        "Rpk",     "Ohter", "Pc",    "Null"};
constexpr std::array<std::string_view, 9> kAudio = {"",          "PlayMusic",  "PlaySound",
                                                    "OpenMusic", "OpenSound",  "StopMusic",
                                                    "StopSound", "PauseMusic", "PauseSound"};

template <class E, size_t N>
std::optional<E> fromName(const std::array<std::string_view, N>& names, std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (names[i] == name) return static_cast<E>(i);
    return std::nullopt;
}

template <class E, size_t N>
std::vector<std::pair<const char*, E>> tableOf(const std::array<std::string_view, N>& names) {
    std::vector<std::pair<const char*, E>> t;
    // data() serves as a C string here only because each view covers a whole literal, which ends
    // in a zero and lives as long as the program.
    for (size_t i = 0; i < N; ++i)
        t.emplace_back(names[i].data(), static_cast<E>(i));
    return t;
}

}  // namespace

std::optional<std::string_view> ClientIde::audioName(int command) {
    if (command < 0 || command >= static_cast<int>(kAudio.size())) return std::nullopt;
    return kAudio[static_cast<size_t>(command)];
}

std::optional<Channel> channelFromName(std::string_view name) {
    return fromName<Channel>(kChannels, name);
}
std::optional<Platform> platformFromName(std::string_view name) {
    return fromName<Platform>(kPlatforms, name);
}
std::string_view channelName(Channel c) {
    // A negative value turns into a huge size_t, so the one comparison below catches both ends.
    auto i = static_cast<size_t>(c);
    return i < kChannels.size() ? kChannels[i] : "?";
}
std::string_view platformName(Platform p) {
    auto i = static_cast<size_t>(p);
    return i < kPlatforms.size() ? kPlatforms[i] : "?";
}

namespace eng {
// Filled at start-up from a constant array. Static initialisers in other source files cannot count
// on it being filled yet.
const std::vector<std::pair<const char*, Channel>> EnumNames<Channel>::table = tableOf<Channel>(kChannels);
const std::vector<std::pair<const char*, Platform>> EnumNames<Platform>::table =
    tableOf<Platform>(kPlatforms);
}  // namespace eng

// The initialiser list follows the order of the members, not that of the parameters.
ChannelObj::ChannelObj(Channel initChannel, Platform platform, std::string mail, bool moreGames, bool ysclBtn,
                       bool showMail, bool showAdIcon, bool showLogout, bool showExit, bool showSideCard,
                       int safeSize, std::vector<bool> entranceArr, std::string SCIauthor,
                       std::string SCInumber, int AGE)
    : initChannel(initChannel),
      mail(std::move(mail)),
      moreGames(moreGames),
      ysclBtn(ysclBtn),
      showMail(showMail),
      showAdIcon(showAdIcon),
      showLogout(showLogout),
      showExit(showExit),
      showSideCard(showSideCard),
      platform(platform),
      entranceArr(std::move(entranceArr)),
      SCIauthor(std::move(SCIauthor)),
      SCInumber(std::move(SCInumber)),
      AGE(AGE),
      safeSize(safeSize) {}

eng::Json channelToJson(const ChannelObj& c) {
    eng::Json entrance = eng::Json::array();
    // Naming the type bool turns the proxy that vector<bool> yields into a plain value for the
    // JSON array.
    for (bool b : c.entranceArr)
        entrance.push_back(b);
    // The keys are the field names, not those of the host's answer: "initChannel" and
    // "entranceArr" here are "channelName" and "entrance" there, so this output cannot be fed back
    // to applyChannelAnswer.
    return {{"initChannel", channelName(c.initChannel)},
            {"platform", platformName(c.platform)},
            {"mail", c.mail},
            {"moreGames", c.moreGames},
            {"ysclBtn", c.ysclBtn},
            {"showMail", c.showMail},
            {"showAdIcon", c.showAdIcon},
            {"showLogout", c.showLogout},
            {"showExit", c.showExit},
            {"showSideCard", c.showSideCard},
            {"safeSize", c.safeSize},
            {"entranceArr", entrance},
            {"SCIauthor", c.SCIauthor},
            {"SCInumber", c.SCInumber},
            {"AGE", c.AGE}};
}
