// The front end's flow as a player meets it on the shipped scenes, through the
// real program's console: taps and keys during a scene change, a pause right
// after arriving, pausing over the armoury, a video pop-up and a result, and
// the +Time and +Health buttons outside a mission. The test answers the host's
// picture and channel requests as a host without pictures of its own does.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/console_answer.h"
#include "tests/e2e/console_process.h"
#include "tests/platform/scene/core_fixture.h"

using nlohmann::json;

namespace {

// Plays the front end through the console: clicks, buttons and time steps go in, and the scene,
// the panels' states, the time scale and stored values come back as JSON to be checked. The
// FrontFlow fixture gives each test its own process and data folder. Its play() moves the game on
// in small steps and answers the host's requests on the way, and toMenu, toCity and
// acceptFirstMission build the longer journeys from it. The order of taps and waits matters, since
// a panel that is opening, closing or lying on top decides what a tap can reach.
constexpr const char* kPlay = "UICanvas/MainPanel/Form/PlayBtn";
constexpr const char* kShop = "UICanvas/MainPanel/Form/ShopBtn";
constexpr const char* kPauseBtn = "UICanvas/GamePanel/Form/PauseBtn";
constexpr const char* kArmoury = "HUD/HudButtons/ArmouryButton";
constexpr const char* kHealth = "HUD/HudButtons/HealthButton";
constexpr const char* kTime = "HUD/HudButtons/TimeButton";

std::string pauseButton(const char* name) {
    return std::string("UICanvas/PausePanel/Form/Window/") + name;
}

class FrontFlow : public ::testing::Test {
  protected:
    // Declared before c, whose initialiser reads this path; members are built in declaration
    // order.
    std::filesystem::path data = test::freshDir("front-flow-data");
    test::ConsoleProcess c{{"--data", data.string(), "--now", "2026-05-06 07:08:09", "--lang", "en"}};
    ~FrontFlow() override { std::filesystem::remove_all(data); }

    // Each request is an array with the method first and its parameter second. A picture request
    // with the parameter 7 is answered with 7_QEL_; methods other than these two get no answer. An
    // answer of plain "ok" becomes a null JSON, and the loop then does nothing.
    void answerHost() {
        for (auto& request : test::answerJson(c.ask("host sent"))) {
            std::string method = request[0], parameter = request[1];
            if (method == "CustomizeImg") c.ask("host send callImgArr " + parameter + "_QEL_");
            if (method == "onChannelInfo") c.ask("host send callChannel {}");
        }
    }
    // Answers the host before each step, so a request waits one step at most. play(0.3) makes
    // three steps, with t at 0, 0.1 and about 0.2; t adds up rounded tenths, so a longer wait can
    // run one step over.
    void play(double seconds) {
        for (double t = 0; t < seconds; t += 0.1) {
            answerHost();
            c.ask("step 0.1");
        }
    }
    json panels() { return test::answerJson(c.ask("panels")); }
    // A panel missing from the list reads as "absent", so tests can compare it like any other
    // state.
    std::string panel(const char* name) {
        json p = panels();
        return p.contains(name) ? p[name].get<std::string>() : "absent";
    }
    std::string scene() { return test::answerJson(c.ask("scene")); }
    double timeScale() { return test::answerJson(c.ask("time"))["timeScale"]; }
    int stamina() { return test::answerJson(c.ask("pref get Brawns"))["value"]; }
    // Asks about the whole chain of parents, so an active node under a hidden one is not shown. An
    // answer without the member counts as not shown.
    bool shown(const std::string& path) {
        json f = test::answerJson(c.ask("find " + path));
        return f.value("activeInHierarchy", false);
    }
    // This is a real tap and not only a question: when it returns true, the button has been
    // pressed. Any answer but a bare "ok" counts as out of reach.
    bool tapped(const std::string& path) { return c.ask("click " + path) == "ok"; }
    // A frame runs between down and up so that the game sees the press, and another after it so
    // that the next key() is a new press.
    void key(const char* button) {
        c.ask(std::string("input button ") + button + " down");
        c.ask("frames 1");
        c.ask(std::string("input button ") + button + " up");
        c.ask("frames 1");
    }
    void toMenu() {
        ASSERT_EQ(c.ask("scene MainMenu"), "ok \"MainMenu\"");
        play(0.3);
        ASSERT_EQ(panel("MainPanel"), "shown");
    }
    // From the menu into the city, through the play button and the loading panel.
    void toCity() {
        toMenu();
        ASSERT_TRUE(tapped(kPlay));
        // Long enough for the scene to change, yet the loading panel is still fading out
        // afterwards. The test that pauses right after arriving needs that; others wait a little
        // longer before they tap.
        play(3.6);
        ASSERT_EQ(scene(), "GamePlay");
    }
    // Walks the player from the start into the first mission's spot and takes the offer.
    void acceptFirstMission() {
        c.ask("input axis Vertical 1");
        // Walks for at most 80 steps of 0.1, or 8 seconds, and stops as soon as the offer shows.
        // The assertion after the loop catches a walk that never got there.
        for (int i = 0; i < 80 && !shown("HUD/Dialogs/MissionDailog"); ++i)
            c.ask("step 0.1");
        // The axis keeps its value until it is set again, so without this the player would walk on
        // during the dialog and the mission.
        c.ask("input axis Vertical 0");
        ASSERT_TRUE(shown("HUD/Dialogs/MissionDailog"));
        ASSERT_TRUE(tapped("HUD/Dialogs/MissionDailog/Accept"));
        play(0.5);
    }
};

TEST_F(FrontFlow, TapsAndKeysDuringTheLoadingReachNothingButTheLoadingPanel) {
    toMenu();
    // The later checks for 9 and 8 count down from this value, one point for the play tap and one
    // for the restart.
    ASSERT_EQ(stamina(), 10);
    ASSERT_TRUE(tapped(kPlay));
    // A double and a triple tap on play, and the shop, while the bar runs.
    for (int extra = 0; extra < 2; ++extra) {
        EXPECT_FALSE(tapped(kPlay)) << "tap " << extra + 2 << " on play";
        play(0.3);
    }
    EXPECT_FALSE(tapped(kShop));
    // Nothing can be seen of this key yet; a pause that was only held back would turn up in the
    // panel list after the arrival.
    key("Pause");
    EXPECT_EQ(stamina(), 9) << "one tap, one stamina point";
    play(3.2);
    ASSERT_EQ(scene(), "GamePlay");
    play(0.6);
    // Compares the whole list, so any further panel fails the test, whatever its name or state.
    EXPECT_EQ(panels(), (json{{"GamePanel", "shown"}})) << "no shop and no pause came along";
    EXPECT_EQ(stamina(), 9);

    // Leaving again: the loading panel over the city takes every tap and key.
    ASSERT_TRUE(tapped(kPauseBtn));
    play(0.5);
    ASSERT_TRUE(tapped(pauseButton("RestartBtn")));
    // The point is gone as soon as restart is tapped, before the loading ends; the same value is
    // checked again after the arrival.
    EXPECT_EQ(stamina(), 8);
    for (const std::string& path : {std::string(kArmoury), std::string(kPauseBtn), pauseButton("RestartBtn")})
        EXPECT_FALSE(tapped(path)) << path;
    key("Pause");
    EXPECT_DOUBLE_EQ(timeScale(), 1) << "nothing froze the loading";
    play(3.6);
    EXPECT_EQ(scene(), "GamePlay");
    play(0.6);
    EXPECT_EQ(panels(), (json{{"GamePanel", "shown"}}));
    EXPECT_EQ(stamina(), 8) << "the restart was spent once";
    EXPECT_DOUBLE_EQ(timeScale(), 1);
}

TEST_F(FrontFlow, APauseRightAfterArrivingStillLeavesHomeOrAgain) {
    struct Case {
        const char* button;
        const char* scene;
        const char* overlay;
    };
    for (Case k : {Case{"HomeBtn", "MainMenu", "MainPanel"}, Case{"RestartBtn", "GamePlay", "GamePanel"}}) {
        // Each case goes back through the menu, so the second does not depend on where the first
        // one ended.
        toCity();
        // The loading panel is still fading out when the player pauses.
        c.ask("frames 2");
        // Makes sure that the pause really falls into the fade; with the panel already gone, the
        // rest would prove nothing about it.
        ASSERT_EQ(panel("LoadPanel"), "closing") << k.button;
        key("Pause");
        ASSERT_EQ(panel("PausePanel"), "shown") << k.button;
        // The pause sets the time scale to 0, so the fade has to finish without scaled time for
        // the panel to be absent below.
        play(0.6);
        EXPECT_EQ(panel("LoadPanel"), "absent")
            << k.button << ": the loading picture is not held up behind the pause";
        ASSERT_TRUE(tapped(pauseButton(k.button))) << k.button;
        play(4.5);
        EXPECT_EQ(scene(), k.scene) << k.button;
        EXPECT_EQ(panel(k.overlay), "shown") << k.button;
        EXPECT_EQ(panel("LoadPanel"), "absent") << k.button;
        EXPECT_EQ(panel("PausePanel"), "absent") << k.button;
        EXPECT_DOUBLE_EQ(timeScale(), 1) << k.button;
    }
}

// The pause asks the host for an advert; its card stands along the bottom edge while the panel
// is up, and every button of the panel stays within reach, the card's close button too.
TEST_F(FrontFlow, ThePausePanelsButtonsStayClearOfTheAdvertCard) {
    // The adjacent literals join into one text without a line break. It has to stay so, because
    // the console reads one command per line and a break would cut the card short.
    const std::string card =
        R"({"code":200,"adList":[{"adId":"pause-card","title":"A new city","source":"Ad","clickBtnTxt":"More",)"
        R"("icon":"","imgUrlList":[],"videoUrlList":[],"creativeType":5}],"config":{"closeBgBtn":false,)"
        R"("isTest":false,"isTextBtn":false,"closeBtnWidth":60,"closeBtnHeight":60,"closePosX":20,"closePosY":20}})";
    struct Case {
        const char* button;
        const char* scene;
    };
    for (Case k :
         {Case{"HomeBtn", "MainMenu"}, Case{"RestartBtn", "GamePlay"}, Case{"ResumeBtn", "GamePlay"}}) {
        toCity();
        play(0.6);
        ASSERT_TRUE(tapped(kPauseBtn)) << k.button;
        bool asked = false;
        // Looks at the requests straight after the tap, before a play() whose answerHost would
        // read them first. The placement is compared as text, not as a number.
        for (auto& request : test::answerJson(c.ask("host sent")))
            asked = asked || (request[0] == "ADShowNative" && request[1] == "101");
        EXPECT_TRUE(asked) << "the pause's advert placement";
        ASSERT_EQ(c.ask("host send callNaviteData " + card), "ok");
        play(0.4);
        ASSERT_TRUE(shown("ADCanvasInfo/NativeAd")) << k.button;
        // Only the resume case closes the card first. In the other two it is still up when the
        // pause panel's button is tapped, which shows that it does not cover that button.
        if (std::string(k.button) == "ResumeBtn") {
            EXPECT_TRUE(tapped("ADCanvasInfo/NativeAd/AdCloseBtn")) << "the card closes beside the panel";
        }
        EXPECT_EQ(c.ask("click " + pauseButton(k.button)), "ok") << k.button;
        play(4.5);
        EXPECT_EQ(scene(), k.scene) << k.button;
        EXPECT_EQ(panel("PausePanel"), "absent") << k.button;
        EXPECT_DOUBLE_EQ(timeScale(), 1) << k.button;
    }
}

TEST_F(FrontFlow, ResumeNeverRestartsTimeBehindTheArmouryOrAVideoPopUp) {
    toCity();
    play(0.6);
    ASSERT_TRUE(tapped(kArmoury));
    // The armoury stops time by itself, so the pause that follows is a second reason for 0, and
    // resuming may take away only its own.
    ASSERT_DOUBLE_EQ(timeScale(), 0);
    key("Pause");
    ASSERT_EQ(panel("PausePanel"), "shown");
    play(0.4);
    ASSERT_TRUE(tapped(pauseButton("ResumeBtn")));
    play(0.6);
    EXPECT_DOUBLE_EQ(timeScale(), 0) << "the armoury is still open";
    ASSERT_TRUE(tapped("HUD/Dialogs/InventoryDailog/Back"));
    EXPECT_DOUBLE_EQ(timeScale(), 1);

    acceptFirstMission();
    ASSERT_TRUE(tapped(kTime));
    // The pop-up slows time to 0.01 instead of stopping it, so resume has to bring back this
    // value; neither 0 nor 1 would be right.
    ASSERT_DOUBLE_EQ(timeScale(), 0.01);
    key("Pause");
    EXPECT_DOUBLE_EQ(timeScale(), 0);
    play(0.4);
    ASSERT_TRUE(tapped(pauseButton("ResumeBtn")));
    play(0.6);
    EXPECT_DOUBLE_EQ(timeScale(), 0.01) << "the pop-up still slows play";
    ASSERT_TRUE(tapped("HUD/Dialogs/MoreTimeDailog/No"));
    EXPECT_DOUBLE_EQ(timeScale(), 1);
}

TEST_F(FrontFlow, TimeAndHealthButtonsShowOnlyWhileAMissionRuns) {
    toCity();
    play(0.6);
    // Read before the taps and compared after them, so a tap that gave health without opening a
    // dialog would show too.
    json health = test::answerJson(c.ask("get Director GameManager1.playerHealth"));
    for (const char* path : {kTime, kHealth}) {
        EXPECT_FALSE(shown(path)) << path;
        EXPECT_FALSE(tapped(path)) << path;
    }
    // Gives a tap that got through after all the time to open its dialog or start the countdown.
    play(2);
    EXPECT_FALSE(shown("HUD/Dialogs/MoreTimeDailog"));
    EXPECT_FALSE(shown("HUD/Dialogs/MoreHealthDailog"));
    EXPECT_DOUBLE_EQ(timeScale(), 1);
    EXPECT_EQ(test::answerJson(c.ask("get Director GameManager1.playerHealth")), health);
    EXPECT_EQ(test::answerJson(c.ask("get Director Timer.stop")), true) << "no countdown started";

    acceptFirstMission();
    // The same paths now have to be found, so the refusals above did not come from a wrong path.
    for (const char* path : {kTime, kHealth})
        EXPECT_TRUE(shown(path)) << path;
}

TEST_F(FrontFlow, NoPauseOverAResultPanel) {
    toMenu();
    // Set before play is tapped, so that the city already starts with these rounds.
    ASSERT_EQ(c.ask("pref set RiffleAmmo int 400"), "ok");  // rounds enough for the bot
    ASSERT_TRUE(tapped(kPlay));
    play(4.2);
    ASSERT_EQ(scene(), "GamePlay");
    // One command plays the whole mission, and its answer comes when that is over; the result
    // panel needs the wait below before it is up.
    json won = test::answerJson(c.ask("autoplay 0"));
    ASSERT_TRUE(won["won"]) << won.dump();
    play(4.5);
    ASSERT_EQ(panel("WinPanel"), "shown");
    // Tries both ways to pause, the key and the button on screen, before looking for the panel.
    key("Pause");
    EXPECT_FALSE(tapped(kPauseBtn));
    EXPECT_EQ(panel("PausePanel"), "absent");
    ASSERT_TRUE(tapped("UICanvas/WinPanel/Form/Window/HomeBtn"));
    play(4.5);
    EXPECT_EQ(scene(), "MainMenu");
    EXPECT_EQ(panels(), (json{{"MainPanel", "shown"}})) << "nothing of the city is left over the menu";
}

TEST_F(FrontFlow, TheFreeCashDialogHidesTheArmouryBehindIt) {
    toCity();
    play(0.6);
    ASSERT_TRUE(tapped(kArmoury));
    ASSERT_TRUE(tapped("HUD/Dialogs/InventoryDailog/FreeCash"));
    for (const char* path : {"HUD/Dialogs/InventoryDailog/Back", "HUD/Dialogs/InventoryDailog/FreeCash",
                             "HUD/Dialogs/InventoryDailog/Rows/Weapon0/BuyAmmo"})
        EXPECT_FALSE(tapped(path)) << path << " is within reach through the free-cash dialog";
    // The fourth component of the colour is its alpha; anything below 1 would let the armoury show
    // through the dialog.
    json colour = test::answerJson(c.ask("get HUD/Dialogs/InAppStoreDialog Picture.color"));
    EXPECT_EQ(colour[3], 1.0) << "not see-through";
    ASSERT_TRUE(tapped("HUD/Dialogs/InAppStoreDialog/Back"));
    // The same button that was out of reach above answers again once the dialog is closed, so the
    // dialog was what covered it.
    EXPECT_TRUE(tapped("HUD/Dialogs/InventoryDailog/Back"));
}

TEST(FrontFlowChinese, TheCarOfferReadsInChinese) {
    // Stands outside the fixture, which starts its process in English. The inner block ends the
    // process before the folder is deleted.
    std::filesystem::path data = test::freshDir("front-flow-zh");
    {
        test::ConsoleProcess c({"--data", data.string(), "--lang", "zh"});
        ASSERT_EQ(c.ask("scene GamePlay"), "ok \"GamePlay\"");
        c.ask("frames 2");
        EXPECT_EQ(test::answerJson(c.ask("get HUD/VehicleHUD/CarBuyDailog/Title Label.text")), "超级跑车");
    }
    std::filesystem::remove_all(data);
}

// What the player buys shows in play: the skin put on dresses the player in the city.
TEST_F(FrontFlow, TheSkinPutOnDressesThePlayerInTheCity) {
    toMenu();
    ASSERT_EQ(c.ask("pref set Real_Cash int 50000"), "ok");
    const std::string shop = "UICanvas/ShopPanel/Form/Window/", skins = "UICanvas/SkinShopPanel/Form/Window/",
                      video = "UICanvas/UnlockSkinShopPanel/Form/Window/";
    // Has to be called in the menu and leaves the player in the city, so each later call needs the
    // way home through the pause first. It uses EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    auto figureInCity = [&] {
        EXPECT_TRUE(tapped(kPlay));
        play(4.2);
        EXPECT_EQ(scene(), "GamePlay");
        return test::answerJson(c.ask("get Player/Model ModelRenderer.model"));
    };
    EXPECT_EQ(figureInCity(), "Models/Player") << "the starting skin is the plain look";

    ASSERT_TRUE(tapped(kPauseBtn));
    play(0.4);
    ASSERT_TRUE(tapped(pauseButton("HomeBtn")));
    play(4.5);
    ASSERT_EQ(scene(), "MainMenu");
    ASSERT_TRUE(tapped(kShop));
    play(0.5);
    ASSERT_TRUE(tapped(shop + "SkinShopBtn"));
    play(0.5);
    ASSERT_TRUE(tapped(skins + "Item2/BuyBtn"));
    // Buying a skin does not put it on; that takes this second tap, unlike a gun, which goes into
    // the hand when bought.
    ASSERT_TRUE(tapped(skins + "Item2/UseBtn"));
    EXPECT_TRUE(shown(skins + "Item2/UsedBtn"));
    ASSERT_TRUE(tapped(skins + "CloseBtn"));
    play(0.6);
    ASSERT_TRUE(tapped(shop + "CloseBtn"));
    play(0.6);
    EXPECT_EQ(figureInCity(), "Models/PlayerNightOps");
    EXPECT_TRUE(shown("Player/Model/Player/Hips")) << "the figure's own nodes, built afresh";

    // A video skin unlocked and put on takes the coin skin off.
    ASSERT_TRUE(tapped(kPauseBtn));
    play(0.4);
    ASSERT_TRUE(tapped(pauseButton("HomeBtn")));
    play(4.5);
    ASSERT_TRUE(tapped(kShop));
    play(0.5);
    ASSERT_TRUE(tapped(shop + "VideoSkinShopBtn"));
    play(0.5);
    EXPECT_FALSE(tapped(video + "Item1/UnlockedBtn")) << "not owned yet: nothing to put on";
    ASSERT_TRUE(tapped(video + "Item1/UnlockBtn"));
    play(0.5);
    ASSERT_TRUE(tapped("UICanvas/UnlockPanel/Form/Window/UnLockBtn"));
    // No video runs here: the test sends the message with which the host reports the unlock, and
    // the button can be used only after it.
    ASSERT_EQ(c.ask("host send callMsg unlockSkin"), "ok");
    play(0.6);
    ASSERT_TRUE(tapped(video + "Item1/UnlockedBtn")) << "an owned video skin is put on with its button";
    EXPECT_TRUE(shown(video + "Item1/UsedBtn"));
    EXPECT_FALSE(shown(video + "Item0/UsedBtn"));
    // Read from the store, since the coin skins' own panel is not open at this point.
    EXPECT_EQ(test::answerJson(c.ask("pref get BorikItemSkin2"))["value"], 1) << "the coin skin came off";
    ASSERT_TRUE(tapped(video + "CloseBtn"));
    play(0.6);
    ASSERT_TRUE(tapped(shop + "CloseBtn"));
    play(0.6);
    EXPECT_EQ(figureInCity(), "Models/PlayerFirefighter");
}

// A gun bought in the gun shop is the rifle in the city, and one put back in hand there too.
TEST_F(FrontFlow, TheGunBoughtIsTheRifleInTheCity) {
    toMenu();
    ASSERT_EQ(c.ask("pref set Real_Cash int 40000"), "ok");
    const std::string shop = "UICanvas/ShopPanel/Form/Window/", guns = "UICanvas/GunShopPanel/Form/Window/";
    struct Rifle {
        json label, damage, fireRate;
    };
    // Starts and ends in the menu, so it can be called again after each change in the shop. Weapon
    // 0 is tapped and two frames run before the values are read, so that they belong to the rifle.
    auto rifleInCity = [&] {
        EXPECT_TRUE(tapped(kPlay));
        play(4.2);
        EXPECT_EQ(scene(), "GamePlay");
        EXPECT_TRUE(tapped("CombatHUD/Weapon0"));
        c.ask("frames 2");
        Rifle r{test::answerJson(c.ask("get CombatHUD/Weapon0/Label Label.text")),
                test::answerJson(c.ask("get Player PlayerShootingControls.weaponDamage")),
                test::answerJson(c.ask("get Player PlayerShootingControls.fireRate"))};
        EXPECT_TRUE(tapped(kPauseBtn));
        play(0.4);
        EXPECT_TRUE(tapped(pauseButton("HomeBtn")));
        play(4.5);
        EXPECT_EQ(scene(), "MainMenu");
        return r;
    };
    // toGuns and leaveGuns are a pair: they open and close the same two panels, the inner one
    // closed first. A failed ASSERT leaves only the lambda, and the test goes on.
    auto toGuns = [&] {
        ASSERT_TRUE(tapped(kShop));
        play(0.5);
        ASSERT_TRUE(tapped(shop + "GunShopBtn"));
        play(0.5);
    };
    auto leaveGuns = [&] {
        ASSERT_TRUE(tapped(guns + "CloseBtn"));
        play(0.6);
        ASSERT_TRUE(tapped(shop + "CloseBtn"));
        play(0.6);
    };
    const Rifle carbine = rifleInCity();
    EXPECT_EQ(carbine.label, "RIFLE");

    toGuns();
    EXPECT_TRUE(shown(guns + "UsedBtn")) << "gun 0 is in hand from the start";
    ASSERT_TRUE(tapped(guns + "Tab3"));
    ASSERT_TRUE(tapped(guns + "BuyBtn"));
    // 40000 coins less the gun's price of 30000 leave 10000.
    EXPECT_EQ(test::answerJson(c.ask("pref get Real_Cash"))["value"], 10000);
    EXPECT_TRUE(shown(guns + "UsedBtn")) << "the gun bought goes into the hand";
    EXPECT_FALSE(shown(guns + "BuyBtn"));
    play(0.4);
    // The message is closed before leaveGuns taps the buttons of the panels under it.
    ASSERT_TRUE(tapped("UICanvas/MsgPanel/Form/Window/OkBtm")) << "the purchase's message";
    play(0.6);
    leaveGuns();
    const Rifle heavy = rifleInCity();
    EXPECT_EQ(heavy.label, "HEAVY");
    // Only the order of the two guns is checked, more damage and a shorter time between shots, so
    // the exact numbers may change without failing this.
    EXPECT_GT(heavy.damage.get<float>(), carbine.damage.get<float>());
    EXPECT_LT(heavy.fireRate.get<float>(), carbine.fireRate.get<float>()) << "less time between its shots";

    // Gun 0 put back in hand: the city's rifle is the carbine again.
    toGuns();
    ASSERT_TRUE(tapped(guns + "Tab0"));
    ASSERT_TRUE(tapped(guns + "UseBtn"));
    EXPECT_TRUE(shown(guns + "UsedBtn"));
    ASSERT_TRUE(tapped(guns + "Tab3"));
    // Looks back at the bought gun: putting gun 0 in hand must not lose the other one, so its tab
    // offers use and not buy.
    EXPECT_TRUE(shown(guns + "UseBtn")) << "owned, not in hand";
    EXPECT_FALSE(shown(guns + "BuyBtn"));
    leaveGuns();
    const Rifle again = rifleInCity();
    EXPECT_EQ(again.label, "RIFLE");
    // Here the values have to be equal, not just close, so nothing of the heavy gun may stay
    // behind in the rifle.
    EXPECT_EQ(again.damage, carbine.damage);
    EXPECT_EQ(again.fireRate, carbine.fireRate);
}

}  // namespace
