#pragma once
// Every purchase and reward a player can reach, as console lines: how to get to it,
// the lines that make it (the last one's answer is the moment it is acknowledged),
// and what runs after it before its result is complete. One table for the kill test
// of the real program and the transaction count of the in-process one.
#include <ostream>
#include <string>
#include <vector>

#include "core/wallet/keys.h"

namespace test {

struct PurchaseRow {
    const char* name;
    // Lines before the purchase; a line starting with '?' may answer an error (a tap
    // that finds the game already past it).
    std::vector<std::string> setup;
    std::vector<std::string> act;
    // What completes it later (a wheel's spin, which pays the drawn box), as one more
    // transaction of its own.
    std::vector<std::string> settle;
};

inline void PrintTo(const PurchaseRow& row, std::ostream* os) {
    *os << row.name;
}

inline const std::string kMenu = "UICanvas/MainPanel/Form/";
inline const std::string kArmoury = "HUD/Dialogs/InventoryDailog/";

inline std::vector<std::string> menuThen(std::vector<std::string> lines) {
    std::vector<std::string> out = {"scene MainMenu", "frames 30", "pref set Real_Cash int 5000000"};
    out.insert(out.end(), lines.begin(), lines.end());
    return out;
}
inline std::vector<std::string> armouryThen(std::vector<std::string> lines) {
    std::vector<std::string> out = {"scene MainMenu",
                                    "frames 30",
                                    "pref set Real_Cash int 120000",
                                    "pref set UpgradedHealth float 100",
                                    "scene MissionTest",
                                    "click HUD/HudButtons/ArmouryButton"};
    out.insert(out.end(), lines.begin(), lines.end());
    return out;
}
inline const std::vector<std::string> kVideoWatched = {"host send callMsg 1", "frames 1"};

inline std::vector<PurchaseRow> purchaseTable() {
    const std::string shop = "UICanvas/ShopPanel/Form/Window/";
    const std::string sign = "UICanvas/SignPanel/Form/Window/";
    const std::string wheel = "UICanvas/TurnPanel_New/Form/Window/";
    const std::string board = "UICanvas/GirdPanel/Form/Window/";
    std::vector<std::string> rainTaps = {"scene FDYScene", "frames 30",
                                         "click UICanvas/FDYPanel/Form/OpenForm/OpenBtn"};
    for (int i = 0; i < 24; ++i) {
        rainTaps.push_back("frames 15");
        rainTaps.push_back("?click UICanvas/FDBtn");
    }
    std::vector<std::string> bagTaps = {"scene FDScene", "frames 30"};
    for (int i = 0; i < 8; ++i)
        bagTaps.push_back("?click UICanvas/FDPanel/Form/Window/OpenBtn");
    return {
        {"ammunition shop",
         menuThen({"click " + kMenu + "ShopBtn", "frames 30"}),
         {"click " + shop + "Row0/BuyBtn"},
         {}},
        {"skin shop",
         menuThen({"click " + kMenu + "ShopBtn", "frames 30", "click " + shop + "SkinShopBtn", "frames 30"}),
         {"click UICanvas/SkinShopPanel/Form/Window/Item2/BuyBtn"},
         {}},
        {"gun shop",
         menuThen({"click " + kMenu + "ShopBtn", "frames 30", "click " + shop + "GunShopBtn", "frames 30",
                   "click UICanvas/GunShopPanel/Form/Window/Tab1"}),
         {"click UICanvas/GunShopPanel/Form/Window/BuyBtn"},
         {}},
        {"video-skin shop",
         menuThen({"click " + kMenu + "ShopBtn", "frames 30", "click " + shop + "VideoSkinShopBtn",
                   "frames 30", "click UICanvas/UnlockSkinShopPanel/Form/Window/Item1/UnlockBtn", "frames 30",
                   "click UICanvas/UnlockPanel/Form/Window/UnLockBtn"}),
         kVideoWatched,
         {}},
        {"sign-in",
         menuThen({"click " + kMenu + "SignBtn", "frames 30"}),
         {"click " + sign + "Day1/Today"},
         {}},
        {"make-up sign-in",
         menuThen({"click " + kMenu + "SignBtn", "frames 30", "click " + sign + "Day1/Today",
                   "click " + sign + "CloseBtn", "frames 40", "clock advance 172800",
                   "click " + kMenu + "SignBtn", "frames 30", "click " + sign + "Day2/BuSignBtn"}),
         kVideoWatched,
         {}},
        {"free coins",
         menuThen({"click " + kMenu + "CoinBox/CoinsBtn", "frames 30",
                   "click UICanvas/GetCoinsPanel/Form/Window/FreeBtn"}),
         kVideoWatched,
         {}},
        {"free stamina",
         menuThen({"click " + kMenu + "BrawnBox/BrawnBtn", "frames 30",
                   "click UICanvas/BrawnPanel/Form/Window/FreeBtn"}),
         kVideoWatched,
         {}},
        {"big gift",
         menuThen({"click " + kMenu + "BiggiftBtn", "frames 30",
                   "click UICanvas/SummaGiftPanel/Form/Window/RewardBtn"}),
         kVideoWatched,
         {}},
        {"wheel: draws for a video",
         menuThen({"click " + kMenu + "TurnBtn", "frames 30", "click " + wheel + "Ring/DrawBtn"}),
         kVideoWatched,
         {}},
        {"wheel: a draw",
         menuThen({"pref set DrawTimes int 3", "click " + kMenu + "TurnBtn", "frames 30"}),
         {"click " + wheel + "Ring/DrawBtn"},
         {"frames 420"}},
        {"wheel: the tenth draw",
         menuThen({"pref set DrawTimes int 3", "pref set AllDrawTimes int 9", "click " + kMenu + "TurnBtn",
                   "frames 30"}),
         {"click " + wheel + "Ring/DrawBtn"},
         {"frames 420"}},
        {"nine-cell: a free draw",
         menuThen({"click " + kMenu + "GirdBtn", "frames 30"}),
         {"click " + board + "FreeBtn"},
         {}},
        {"nine-cell: a draw for a video",
         menuThen({"click " + kMenu + "GirdBtn", "frames 30", "click " + board + "FreeBtn", "frames 30",
                   "click UICanvas/TipsPanel/Form/Window/GetBtn", "frames 90", "click " + board + "FreeBtn",
                   "frames 30", "click UICanvas/TipsPanel/Form/Window/GetBtn", "frames 90",
                   "click " + board + "OpenBtn"}),
         kVideoWatched,
         {}},
        {"lucky bag", menuThen(bagTaps), kVideoWatched, {}},
        {"lucky bag rain", menuThen(rainTaps), kVideoWatched, {}},
        {"armoury: ammunition",
         armouryThen({"pref set WeaponLocked2 int 1"}),
         {"click " + kArmoury + "Rows/Weapon2/BuyAmmo"},
         {}},
        {"armoury: weapon upgrade", armouryThen({}), {"click " + kArmoury + "Rows/Weapon0/Upgrade"}, {}},
        {"armoury: health upgrade", armouryThen({}), {"click " + kArmoury + "Rows/Health/Upgrade"}, {}},
        {"armoury: a weapon for a video",
         armouryThen({"pref set WeaponLocked1 int 0", "click " + kArmoury + "Rows/Weapon1/BuyAmmo"}),
         kVideoWatched,
         {}},
        {"armoury: free cash",
         armouryThen({"pref set Real_Cash int 0", "click " + kArmoury + "Rows/Weapon0/BuyAmmo",
                      "click HUD/Dialogs/InAppStoreDialog/Packages/Package1/Buy"}),
         kVideoWatched,
         {}},
    };
}

// Every stored key a purchase may change, by the key table: whole keys, and the
// members 0..9 of each family (the weapons' damage by their objects' names).
inline std::vector<std::string> purchaseKeys() {
    std::vector<std::string> out;
    for (const game::keys::Key* k : game::keys::all()) {
        // The refill stamp follows the device clock, which a restart sets back.
        if (k == &game::keys::BrawnsTime) continue;
        if (!k->family) {
            out.emplace_back(k->name);
            continue;
        }
        for (int i = 0; i < 10; ++i)
            out.push_back(k->at(i));
    }
    return out;
}

}  // namespace test
