// The boot flow and the main menu on the shipped scenes: privacy entry, title
// card, start panel, menu scene; first-run keys, play, the refill clock, the
// settings branch and the buttons whose screens come later.
#include "frontend/MainPanel.h"
#include "frontend/load_panels.h"
#include "frontend/settings_panels.h"
#include "frontend/small_panels.h"
#include "gameplay/flow/scene_scripts.h"
#include "tests/frontend/front_fixture.h"

namespace {

// Walks the shipped scenes as a player would and reads back the active scene, the panels' states,
// the stored keys and the messages sent to the host. toMenu takes the whole road from the entry
// scene, so tests that start with it find the first-run keys already written. Stamina depends on
// two things the tests change separately: the wallet's count with its stored stamp, and the wall
// clock. Host answers are posted at the end of a frame and reach the game in the next one, which
// is why some checks wait an extra frame.
constexpr const char* kMenu = "UICanvas/MainPanel/Form/";

// A failed ASSERT in toMenu ends only toMenu and the test carries on, so when several failures are
// reported the first is the one to look at.
class Menu : public test::FrontWorld {
  protected:
    // From the entry scene to a main menu that has run its first frame.
    void toMenu() {
        boot("VoPrivacyPolicy");
        run(1.1);  // the title card
        ASSERT_EQ(scene(), "Start");
        run(3.5);  // the start panel's bar
        ASSERT_EQ(scene(), "MainMenu");
        frame();
        ASSERT_EQ(state("MainPanel"), "shown");
    }
    // Moves only the wall clock. No frame runs, so game time and animations stand still and the
    // menu sees the change at its next frame.
    void advanceClock(double seconds) { world->wallClock().advance(seconds); }
    // Seconds from the stored refill stamp to now; huge when it does not parse.
    double ageOfStamp() {
        // The huge value makes an unreadable stamp fail every "less than" check, so it cannot pass
        // for a fresh one.
        auto t = eng::WallClock::parse(world->prefs().getString("BrawnsTime"));
        return t ? std::chrono::duration<double>(world->wallClock().now() - *t).count() : 1e9;
    }
};

TEST_F(Menu, TheStartPanelsBarLastsItsFixedTimeThenTheMenuOpens) {
    boot("VoPrivacyPolicy");
    run(1.1);
    ASSERT_EQ(scene(), "Start");
    StartPanel* start = ui().GetPanel<StartPanel>();
    ASSERT_NE(start, nullptr);
    // The duration follows the panel's own loadSpeed, so a change to that field in the template
    // does not break this check.
    EXPECT_DOUBLE_EQ(start->animationSeconds(), 0.2 + 1 + 2 * start->loadSpeed);
    // The bar starts when the picture arrives (the frame after the request).
    run(start->animationSeconds() - 0.1);
    // The two runs bracket the end of the bar: 0.1 s short of its length the scene is still Start,
    // and 0.1 s past it the menu is open.
    EXPECT_EQ(scene(), "Start");
    EXPECT_TRUE(start->running());
    run(0.2);
    EXPECT_EQ(scene(), "MainMenu");
    EXPECT_TRUE(sentAny("ADShowNative", "144")) << "the loading-end placement";
    EXPECT_TRUE(sentAny("onReqOperate", "1"));
}

TEST_F(Menu, AFreshInstallGetsItsWeaponsStaminaAndClockOnce) {
    toMenu();
    struct Key {
        const char* name;
        int value;
    };
    for (Key k :
         {Key{"RiffleAmmo", 50}, Key{"MissileAmmo", 10}, Key{"MachineGunAmmo", 30}, Key{"WeaponLocked1", 1},
          Key{"WeaponLocked2", 1}, Key{"Real_FirstTime", 1}, Key{"FirstTamselValue", 1},
          Key{"TamselShootGun0", 1}, Key{"Brawns", 10}, Key{"TamselLevels", 1}})
        EXPECT_EQ(stored(k.name), k.value) << k.name;
    // The way to the menu takes about 4.6 s of frames, so a stamp set at launch is well under 10 s
    // old.
    EXPECT_LT(ageOfStamp(), 10) << "the clock starts at the launch";
    EXPECT_EQ(world->prefs().pendingCount(), 0u);
    EXPECT_EQ(text(std::string(kMenu) + "BrawnBox/Brawns"), "10/10");
    EXPECT_FALSE(shown(std::string(kMenu) + "BrawnBox/BrawnsTime")) << "hidden at full stamina";

    // A later start with three rockets left keeps them.
    world->prefs().setInt("MissileAmmo", 3);
    // The weapon defaults are applied again directly and the menu is loaded again after that. The
    // 3 must survive both, since either could put back the 10 of a fresh install.
    MenuScene::firstRunWeapons(world->prefs());
    world->scenes().switchNow("MainMenu");
    frame();
    EXPECT_EQ(stored("MissileAmmo"), 3);
}

TEST_F(Menu, PlaySpendsOneStaminaAndLoadsTheCityWithNoneLeftTheStaminaPanelOpens) {
    toMenu();
    wallet().Brawns(1);
    tap(std::string(kMenu) + "PlayBtn");
    EXPECT_EQ(wallet().Brawns(), 0);
    EXPECT_EQ(stored("Brawns"), 0) << "stored at once";
    EXPECT_EQ(state("LoadPanel"), "shown");
    run(3.5);
    EXPECT_EQ(scene(), "GamePlay");
    // Panels that were hidden need this time to fade and be destroyed before they count as absent.
    run(0.6);
    EXPECT_EQ(state("MainPanel"), "absent");
    EXPECT_EQ(state("LoadPanel"), "absent");
    EXPECT_EQ(state("GamePanel"), "shown");

    world->scenes().switchNow("MainMenu");
    run(0.5);
    tap(std::string(kMenu) + "PlayBtn");
    EXPECT_EQ(wallet().Brawns(), 0);
    EXPECT_EQ(state("LoadPanel"), "absent");
    EXPECT_EQ(state("BrawnPanel"), "shown");
    // Longer than the 3.5 s that took the first play to the city, so a load started by mistake
    // would show.
    run(4);
    EXPECT_EQ(scene(), "MainMenu");
}

TEST_F(Menu, TheRefillClockGrantsWholeStepsWithinTheCapAndRestartsEitherWay) {
    toMenu();
    struct Case {
        int before;
        double seconds;
        int after;
    };
    // One step is 300 s. From 8, 650 s gives two steps and reaches 10; from 9 the same two steps
    // stop at the cap of 10. Twelve hours are 144 steps, also cut to 10. 299 s gives nothing, and
    // 301 s gives one.
    for (Case c :
         {Case{8, 650, 10}, Case{9, 650, 10}, Case{0, 12 * 3600, 10}, Case{3, 299, 3}, Case{3, 301, 4}}) {
        wallet().Brawns(c.before);
        // Despite its name, the call with a text stores the stamp. It is set anew for each case so
        // that the elapsed time starts from zero.
        wallet().GetBrawnsTime(world->wallClock().nowText());
        advanceClock(c.seconds);
        frame();
        EXPECT_EQ(wallet().Brawns(), c.after) << c.before << " after " << c.seconds << " s";
        // A grant moves the stamp to now and drops the remainder: after 650 s the stamp is fresh,
        // not 50 s old. Without a whole step it must stay, or short visits would keep pushing the
        // next grant away.
        bool restarted = c.seconds > 300;
        EXPECT_EQ(ageOfStamp() < 1.5, restarted) << c.before << " after " << c.seconds << " s";
    }
    wallet().Brawns(5);
    ui().GetPanel<MainPanel>()->ChangeBrawn();  // as the shops do after a change
    wallet().GetBrawnsTime(world->wallClock().nowText());
    advanceClock(65);
    run(0.1);
    // The label counts up from the stamp and does not pad the seconds: 65 s reads "1:5", not
    // "1:05".
    EXPECT_EQ(text(std::string(kMenu) + "BrawnBox/BrawnsTime"), "1:5");
    EXPECT_TRUE(shown(std::string(kMenu) + "BrawnBox/BrawnsTime"));
    EXPECT_EQ(text(std::string(kMenu) + "BrawnBox/Brawns"), "5/10");
}

TEST_F(Menu, AnUnreadableRefillStampIsReadAsNow) {
    toMenu();
    wallet().GetBrawnsTime("yesterday-ish");
    // Empties the log, so that only lines written by the following frames are searched.
    eng::Log::take();
    run(0.2);
    EXPECT_LT(ageOfStamp(), 1.5);
    bool logged = false;
    for (auto& l : eng::Log::take())
        logged |= l.find("yesterday-ish") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(state("MainPanel"), "shown");
}

TEST_F(Menu, EveryDoorOfTheMenuOpensItsOwnPanel) {
    toMenu();
    struct Door {
        const char* button;
        const char* panel;
    };
    for (Door d :
         {Door{"CoinBox/CoinsBtn", "GetCoinsPanel"}, Door{"BrawnBox/BrawnBtn", "BrawnPanel"},
          Door{"SignBtn", "SignPanel"}, Door{"ShopBtn", "ShopPanel"}, Door{"BiggiftBtn", "SummaGiftPanel"},
          Door{"TurnBtn", "TurnPanel_New"}, Door{"GirdBtn", "GirdPanel"}}) {
        tap(std::string(kMenu) + d.button);
        EXPECT_EQ(state(d.panel), "shown") << d.button;
        // The notice would open in place of a panel that cannot be made.
        EXPECT_EQ(state("MsgPanel"), "absent") << d.button;
        ui().HidePanel(d.panel);
        // Waits until the panel is destroyed, so the next button is tapped on a bare menu.
        run(0.6);
        EXPECT_EQ(state(d.panel), "absent") << d.panel;
    }
    // A panel still to come would open the "coming soon" notice; none is left.
    for (const auto& panel : awaitedPanels())
        EXPECT_TRUE(ui().canMake(panel)) << panel << " has no class or template yet";
}

TEST_F(Menu, SettingsMuteAndUnmuteAndHideTheAudioButtonsForOppo) {
    toMenu();
    tap(std::string(kMenu) + "SettingBtn");
    const std::string s = "UICanvas/SettingPanel/Form/Window/";
    EXPECT_TRUE(shown(s + "MusicCloseBtn"));
    EXPECT_FALSE(shown(s + "MusicOpenBtn"));
    tap(s + "MusicCloseBtn");
    EXPECT_EQ(world->prefs().getFloat("GameMusicValue"), 0);
    // The music button mutes the sound effects too, though only one button was tapped.
    EXPECT_EQ(world->prefs().getFloat("GameSoundValue"), 0);
    EXPECT_TRUE(shown(s + "MusicOpenBtn"));
    tap(s + "MusicOpenBtn");
    EXPECT_EQ(world->prefs().getFloat("GameMusicValue"), 1);
    tap(s + "CloseBtn");
    run(0.6);
    EXPECT_EQ(state("SettingPanel"), "absent");

    // Set before the tap, because the fixture sends this text at the moment it answers the panel's
    // channel request.
    channelJson = R"({"channelName": "oppo", "showLogout": true, "showMail": true, "mail": "a@b.c"})";
    tap(std::string(kMenu) + "SettingBtn");
    // The tap's own frame records the request and posts the answer; this second frame delivers it.
    frame();
    for (const char* b : {"MusicOpenBtn", "MusicCloseBtn", "SoundOpenBtn", "SoundCloseBtn"})
        EXPECT_FALSE(shown(s + b)) << b;
    EXPECT_TRUE(shown(s + "LogoutBtn"));
    EXPECT_EQ(text(s + "Email"), "Email:a@b.c");

    // Quitting asks the host; with an exit dialog allowed the confirmation opens first.
    channelJson = R"({"showExit": true})";
    tap(s + "ExitBtn");
    frame();
    EXPECT_EQ(state("ExitPanel"), "shown");
    tap("UICanvas/ExitPanel/Form/Window/YesBtn");
    EXPECT_TRUE(sentAny("ADShowQuit", ""));
}

TEST_F(Menu, TheTimedSwitchWithItsDefaultsLoadsBuildIndexThreeAfterOneGameSecond) {
    boot("ConsoleTest");
    world->create("Switch")->add<StartNextScene>();
    run(0.95);
    EXPECT_EQ(scene(), "ConsoleTest");
    // With game time stopped, a full second of frames must not finish the wait. The count resumes
    // at 0.95 s, and the last 0.1 s carries it past one second.
    world->clock().setTimeScale(0);
    run(1);
    EXPECT_EQ(scene(), "ConsoleTest") << "game time";
    world->clock().setTimeScale(1);
    run(0.1);
    EXPECT_EQ(world->scenes().activeIndex(), 3);
}

}  // namespace
