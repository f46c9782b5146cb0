/*
 * Fires advert placements through AdShow when dialogs and panels appear or buttons are pressed.
 * The choice in onEnable rests on the exact name of the object the component sits on, and an
 * unlisted name sends nothing. Winning, losing and unlocking a level send an operation request
 * first, then the placement.
 */
#include "host/ads/ad_placements.h"

#include <array>
#include <string_view>

#include "host/ads/ad_show.h"
#include "host/bridge/client_ide.h"
#include "host/bridge/client_ide_system.h"
#include "platform/scene/entity.h"

ENG_COMPONENT(AdShowOnE)
ENG_COMPONENT(AdShowBtn)

namespace {
// Compared letter for letter with object names, so the spellings must stay as authored.
constexpr std::array<std::string_view, 8> kInGameDialogs = {
    "MissionDailog",    "CarBuyDailog", "InAppStoreDialog", "InstallmentDialog",
    "MoreHealthDailog", "StoryDailog",  "MoreTimeDailog",   "InventoryDailog",
};
}  // namespace

void AdShowOnE::onEnable() {
    const std::string& name = entity().name();
    if (name == "GameWinDailog") {
        AdShow::ReqOperate(3);
        AdShow::AdWin();
    } else if (name == "GameOverDailog") {
        AdShow::ReqOperate(4);
        AdShow::AdLost();
    } else if (name == "Loading") {
        AdShow::AdLoad();
    } else if (name == "PauseDailog") {
        AdShow::AdPause();
    } else {
        for (std::string_view dialog : kInGameDialogs)
            if (name == dialog) AdShow::AdInGamePause();
    }
}

void AdShowOnE::onDisable() {
    // Closes the pair opened by AdLoad; no other name sends anything on disabling.
    if (entity().name() == "Loading") AdShow::AdLoadEnd();
}

void AdShowBtn::onEnable() {
    if (entity().name() != "LevelUnlockedPanel") return;
    AdShow::ReqOperate(3);
    AdShow::AdWin();
}

void AdShowBtn::show_01() {
    AdShow::AdCom();
}
void AdShowBtn::show_05() {
    AdShow::AdLevelChoose();
}
void AdShowBtn::show_06() {
    AdShow::AdHome();
}
void AdShowBtn::show_08() {
    AdShow::AdInGame();
}
void AdShowBtn::show_09() {
    AdShow::AdInGamePause();
}
void AdShowBtn::showPause() {
    AdShow::AdCom();
    // AdCom has just sent 101 without the test flag; this sends the same placement with it.
    ClientIdeSystem::Control(ClientIde::Native, "101", true);
}
