/*
 * Turns the game's advert moments into host requests through ClientIdeSystem::Control and keeps no
 * state of its own. Numbered placements go through native or nativeTest, which differ only in the
 * test flag; the others send their own command. AdQuitFrom alone leaves a listener waiting for an
 * answer. AdFanYi and AdDayDiff send nothing.
 */
#include "host/ads/ad_show.h"

#include <ctime>
#include <exception>

#include "core/language/language.h"
#include "host/bridge/client_ide.h"
#include "host/bridge/client_ide_system.h"
#include "platform/base/log.h"

namespace {
void native(std::string_view placement) {
    ClientIdeSystem::Control(ClientIde::Native, placement);
}
// The third argument is exactly a bool, which selects the overload that puts Test before the
// command name.
void nativeTest(std::string_view placement) {
    ClientIdeSystem::Control(ClientIde::Native, placement, true);
}
}  // namespace

void AdShow::AdCom() {
    native("101");
}
void AdShow::AdPause() {
    AdCom();
    ClientIdeSystem::Control(ClientIde::TestInterstitial);
}
void AdShow::AdLoad() {
    native("102");
}
void AdShow::AdLoadEnd() {
    native("144");
}
void AdShow::AdWin() {
    nativeTest("103");
}
void AdShow::AdLost() {
    nativeTest("104");
}
void AdShow::AdLevelChoose() {
    native("105");
}
void AdShow::AdHome() {
    native("106");
}
void AdShow::AdOther() {
    native("107");
}
void AdShow::AdInGame() {
    native("108");
}
void AdShow::AdInGamePause() {
    native("109");
}
void AdShow::AdStartToGame() {
    native("110");
}
void AdShow::AdQuit() {
    ClientIdeSystem::Control(ClientIde::Quit);
}
void AdShow::AdLogout() {
    ClientIdeSystem::Control(ClientIde::Logout);
}
void AdShow::AdYscl() {
    ClientIdeSystem::Control(ClientIde::Yscl);
}
void AdShow::AdMore() {
    ClientIdeSystem::Control(ClientIde::MoreExciting);
}
void AdShow::AdSideBar() {
    ClientIdeSystem::Control(ClientIde::onSideBar);
}
void AdShow::AdVibShort() {
    ClientIdeSystem::Control(ClientIde::vibShort);
}

void AdShow::AdAlert(std::string_view chinese, std::string_view english) {
    // AdFanYi returns a temporary string that lives until the whole call ends, so the view made
    // from it stays valid during the send.
    ClientIdeSystem::Control(ClientIde::Alert, AdFanYi(chinese, english));
}

std::string AdShow::AdFanYi(std::string_view chinese, std::string_view english) {
    return std::string(LanguageManager::mLanguage == Language::Chinese ? chinese : english);
}

void AdShow::AdQuitFrom(std::function<void()> action, std::function<void()> exitAction) {
    // Both actions move into the listener, because this call may return before the record arrives.
    // With no receiver the listener is dropped and neither action runs.
    ClientIdeSystem::Control(
        ClientIde::ChannelInfo,
        ClientIdeSystem::ChannelListener(
            [action = std::move(action), exitAction = std::move(exitAction)](const ChannelObj& channel) {
                const auto& chosen = channel.showExit ? action : exitAction;
                // Either action may be empty, and calling an empty std::function would throw.
                if (chosen) chosen();
            }));
}

int AdShow::AdDayDiff(std::chrono::system_clock::time_point start,
                      std::chrono::system_clock::time_point end) {
    auto localDay = [](std::chrono::system_clock::time_point t) {
        std::time_t seconds = std::chrono::system_clock::to_time_t(t);
        std::tm tm{};
        localtime_r(&seconds, &tm);
        using namespace std::chrono;
        // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 mean January 2024. Subtracting
        // dates rather than instants keeps 23- and 25-hour days from skewing the count: 23:50 to
        // 00:10 the next day gives 1.
        return sys_days{year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                        day{static_cast<unsigned>(tm.tm_mday)}};
    };
    int days = static_cast<int>((localDay(end) - localDay(start)).count());
    eng::logInfo("AdDayDiff: ", days);
    return days;
}

void AdShow::ReqOperate(int type) {
    try {
        ClientIdeSystem::Control(ClientIde::ReqOperate, type);
    } catch (const std::exception& e) {
        eng::logWarning("operation request ", type, " failed in the host: ", e.what(), "; carrying on");
    } catch (...) {
        eng::logWarning("operation request ", type, " failed in the host; carrying on");
    }
}
