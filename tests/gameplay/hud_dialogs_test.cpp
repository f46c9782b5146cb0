// The HUD's own dialogs in the MissionTest city, driven by taps.
#include <unistd.h>

#include <fstream>

#include "tests/gameplay/hud_fixture.h"

using test::HudScene;

namespace {
constexpr const char* kDialogs = "HUD/Dialogs/";
// Joins the common path and the rest, so dialog("PauseDailog/Resume") gives
// "HUD/Dialogs/PauseDailog/Resume". The spelling "Dailog" belongs to the scene's object names and
// has to stay as it is in every path.
std::string dialog(std::string_view rest) {
    return std::string(kDialogs) + std::string(rest);
}
}  // namespace

TEST_F(HudScene, PauseDialogPausesAndResumes) {
    // The result is dropped: this clears what the host was sent before the tap, so the list read
    // below belongs to the pause alone.
    hostSent();
    EXPECT_EQ(tap("HUD/HudButtons/PauseButton"), "ok");
    EXPECT_EQ(timeScale(), 0);
    EXPECT_TRUE(shown(dialog("PauseDailog")));
    auto sent = hostSent();
    // Searched for rather than compared as a whole list, because opening this dialog sends an
    // "ADShowNative" message as well.
    EXPECT_NE(
        std::find(sent.begin(), sent.end(), std::pair<std::string, std::string>{"TestADInterstitial", ""}),
        sent.end())
        << "the pause dialog's advert placement";
    EXPECT_EQ(tap(dialog("PauseDailog/Resume")), "ok");
    EXPECT_EQ(timeScale(), 1);
    EXPECT_FALSE(shown(dialog("PauseDailog")));
}

TEST_F(HudScene, MainMenuLoadsBehindTheLoadingScreenWithItsBar) {
    // A small menu scene to go to, in a folder in front of the game's content.
    contentDir = std::filesystem::temp_directory_path() / ("sc-hud-" + std::to_string(::getpid()));
    std::filesystem::remove_all(contentDir);
    std::filesystem::create_directories(contentDir / "scenes");
    // Both scenes have to be listed: MissionTest holds the HUD under test and MainMenu is where
    // the load goes. Only MainMenu is written here; MissionTest comes from the game's content
    // behind this folder.
    std::ofstream(contentDir / "scenes/build.json") << R"({"scenes": ["MissionTest", "MainMenu"]})";
    std::ofstream(contentDir / "scenes/MainMenu.json") << R"({"objects": [{"name": "Menu"}]})";
    open();
    ui->OnPause();
    hostSent();
    EXPECT_EQ(tap(dialog("PauseDailog/MainMenu")), "ok");
    EXPECT_EQ(timeScale(), 1);
    EXPECT_FALSE(shown(dialog("PauseDailog")));
    EXPECT_TRUE(shown(dialog("Loading")));
    // The whole list is compared, so hiding the pause dialog must send nothing; the one message is
    // the loading screen's.
    EXPECT_EQ(hostSent(), (Sent{{"ADShowNative", "102"}}));
    ASSERT_NE(ui->asyncLevelLoad, nullptr);
    EXPECT_EQ(ui->asyncLevelLoad->sceneName(), "MainMenu");
    auto load = ui->asyncLevelLoad;
    auto* bar = comp<eng::Slider>(dialog("Loading/LoadingBar"));
    float last = 0;
    bool moved = false;
    // The manager's instance goes away with the old scene, and the bar with it, so the check comes
    // before each use of the bar and the frame that may swap scenes runs last. The limit of 600
    // frames turns a stuck load into a failed check below instead of an endless loop.
    for (int i = 0; i < 600 && GameManager1::instance.get(); ++i) {
        EXPECT_GE(bar->value(), last);
        moved = moved || bar->value() > 0;
        last = bar->value();
        frames(1);
    }
    EXPECT_TRUE(moved) << "the bar follows the load";
    EXPECT_EQ(world->scenes().activeName(), "MainMenu");
    EXPECT_TRUE(world->findPath("Menu"));
    // The world goes before the folder whose content it was opened on.
    world.reset();
    std::filesystem::remove_all(contentDir);
}

TEST_F(HudScene, ALoadThatCannotStartLeavesNoOneBehindTheLoadingScreen) {
    // A build without the gameplay scene.
    contentDir = std::filesystem::temp_directory_path() / ("sc-hud-nogame-" + std::to_string(::getpid()));
    std::filesystem::create_directories(contentDir / "scenes");
    std::ofstream(contentDir / "scenes/build.json") << R"({"scenes": ["MissionTest"]})";
    open();
    std::filesystem::remove_all(contentDir);
    ui->OnPause();
    // The tap itself succeeds; the refused load shows only in what follows. The loading screen is
    // down, the pause dialog is still up for another choice, and no load is kept in
    // asyncLevelLoad.
    ASSERT_EQ(tap(dialog("PauseDailog/Restart")), "ok") << "there is no GamePlay scene in this build";
    EXPECT_FALSE(shown(dialog("Loading")));
    EXPECT_TRUE(shown(dialog("PauseDailog")));
    EXPECT_EQ(ui->asyncLevelLoad, nullptr);
}

TEST_F(HudScene, StoryRunsItsPagesThenHelpAndTheInstalmentOffer) {
    struct Case {
        int cash, paid;
        bool offer;
    };
    // An instalment costs 300000, so the first case has exactly enough and the second is one
    // short. The third could pay three times over, but all five instalments are paid and nothing
    // is left to offer.
    for (Case c : {Case{300000, 0, true}, Case{299999, 0, false}, Case{900000, 5, false}}) {
        SCOPED_TRACE(testing::Message() << "cash " << c.cash << ", paid " << c.paid);
        open();
        seed({{"Real_Cash", c.cash}, {"PaidInstallment", c.paid}});
        ui->InitialAnimStory();
        EXPECT_TRUE(shown("StoryAnimations/Initial"));
        EXPECT_FALSE(shown("HUD/Canvas0"));
        EXPECT_FALSE(cameraOn());
        EXPECT_EQ(eng::Camera::main(*world), comp<eng::Camera>("StoryAnimations/Initial/Camera"))
            << "the screen shows the story's own camera";
        // The two runs bracket the story's 20 seconds: still playing at 19.9, over at 20.0 or just
        // after.
        run(19.9);
        EXPECT_FALSE(shown(dialog("StoryDailog")));
        run(0.2);
        EXPECT_FALSE(shown("StoryAnimations/Initial"));
        EXPECT_TRUE(cameraOn());
        EXPECT_TRUE(shown("HUD/Canvas0"));
        ASSERT_TRUE(shown(dialog("StoryDailog")));
        // Starts at 1 because the first tap already leads to Page1. Each tap must leave exactly
        // one of the four texts and its matching picture showing; the fourth tap, below, closes
        // the dialog.
        for (int page = 1; page <= 3; ++page) {
            ASSERT_EQ(tap(dialog("StoryDailog/Next")), "ok");
            for (int p = 0; p < 4; ++p) {
                EXPECT_EQ(shown(dialog("StoryDailog/Texts/Page" + std::to_string(p))), p == page);
                EXPECT_EQ(shown(dialog("StoryDailog/Pictures/Picture" + std::to_string(p))), p == page);
            }
        }
        sounds();
        ASSERT_EQ(tap(dialog("StoryDailog/Next")), "ok") << "the page button on the last page";
        EXPECT_TRUE(heard("Sounds/Button @ Director"));
        EXPECT_FALSE(shown(dialog("StoryDailog")));
        EXPECT_EQ(timeScale(), c.offer ? 0 : 1);
        EXPECT_FALSE(shown(dialog("InstallmentDialog"))) << "not before the next frame";
        frames(1);
        EXPECT_EQ(shown(dialog("InstallmentDialog")), c.offer);
        EXPECT_EQ(timeScale(), c.offer ? 0 : 1) << "the offer keeps the game paused";
    }
}

TEST_F(HudScene, InstalmentsOpenTheSeventhMissionAndTheDialogAlwaysCloses) {
    // One instalment short of five, with cash for two: paying takes 700000 to 400000 and the count
    // from 4 to 5, which leaves 0 remaining.
    seed({{"Real_Cash", 700000}, {"PaidInstallment", 4}});
    auto* icon = comp<eng::MinimapIcon>("Spots/Spot6");
    frames(1);
    EXPECT_EQ(icon->color, (eng::Color{1, 0, 0, 230 / 255.0f}));
    ui->ShowHelpScreen();
    frames(1);
    ASSERT_TRUE(shown(dialog("InstallmentDialog")));
    ASSERT_EQ(timeScale(), 0);

    ASSERT_EQ(tap(dialog("InstallmentDialog/Pay")), "ok");
    EXPECT_EQ(prefs().getInt("Real_Cash"), 400000);
    EXPECT_EQ(prefs().getInt("PaidInstallment"), 5);
    EXPECT_EQ(ui->remainingInstallments, 0);
    EXPECT_EQ(prefs().pendingCount(), 0u) << "the payment is flushed";
    frames(1);
    EXPECT_EQ(icon->color, (eng::Color{0, 210 / 255.0f, 19 / 255.0f, 230 / 255.0f}));
    // Despite the key's name, 1 is the value stored once the mission is open.
    EXPECT_EQ(prefs().getInt("Level7Locked"), 1);
    EXPECT_TRUE(shown(dialog("InstallmentDialog")));
    run(2.1);
    EXPECT_FALSE(shown(dialog("InstallmentDialog"))) << "closes 2 s after paying although the game is paused";
    EXPECT_EQ(timeScale(), 1);

    ui->ShowInstallmentDialog();
    // The 400000 left would cover another instalment, so it is the count of five that stops this
    // payment, not the cash.
    ASSERT_EQ(tap(dialog("InstallmentDialog/Pay")), "ok");
    EXPECT_FALSE(shown(dialog("InstallmentDialog"))) << "a sixth press only closes";
    EXPECT_EQ(prefs().getInt("Real_Cash"), 400000);
    EXPECT_EQ(prefs().getInt("PaidInstallment"), 5);
}

TEST_F(HudScene, PayingWithoutTheCashChangesNothingAndAClosedDialogStaysClosed) {
    seed({{"Real_Cash", 299999}, {"PaidInstallment", 2}});
    ui->ShowInstallmentDialog();
    ASSERT_EQ(tap(dialog("InstallmentDialog/Pay")), "ok");
    EXPECT_EQ(prefs().getInt("Real_Cash"), 299999);
    EXPECT_EQ(prefs().getInt("PaidInstallment"), 2);
    // The press on Pay has left a delayed close waiting. Closing by hand and then pausing puts
    // that close, due after 2 s, inside the pause, and the 2.5 s run goes past it.
    ASSERT_EQ(tap(dialog("InstallmentDialog/Close")), "ok");
    ui->OnPause();
    run(2.5);
    EXPECT_EQ(timeScale(), 0) << "the late close of a dialog already closed must not resume a paused game";
    EXPECT_TRUE(shown(dialog("PauseDailog")));
}

TEST_F(HudScene, InstalmentDialogNeverCoversTheOffer) {
    walkInto("Spot6");
    ASSERT_TRUE(shown(dialog("InstallmentDialog")));
    EXPECT_EQ(tap(dialog("InstallmentDialog/Close")), "ok");
    EXPECT_FALSE(shown(dialog("InstallmentDialog")));
    walkInto("Spot0");
    EXPECT_EQ(tap(dialog("MissionDailog/Accept")), "ok");
    EXPECT_TRUE(shown("Missions/Mission0"));
}

TEST_F(HudScene, EveryNamedDialogIsHeardByTheHost) {
    // Each row is the full, ordered list of messages that showing the dialog must cause, so an
    // extra or swapped message fails too.
    const std::vector<std::pair<const char*, Sent>> table = {
        {"MissionDailog", {{"ADShowNative", "109"}}},
        {"InstallmentDialog", {{"ADShowNative", "109"}}},
        {"StoryDailog", {{"ADShowNative", "109"}}},
        {"MoreHealthDailog", {{"ADShowNative", "109"}}},
        {"MoreTimeDailog", {{"ADShowNative", "109"}}},
        {"InventoryDailog", {{"ADShowNative", "109"}}},
        {"InAppStoreDialog", {{"ADShowNative", "109"}}},
        {"PauseDailog", {{"ADShowNative", "101"}, {"TestADInterstitial", ""}}},
        {"Loading", {{"ADShowNative", "102"}}},
        {"GameWinDailog", {{"onReqOperate", "3"}, {"TestADShowNative", "103"}}},
        {"GameOverDailog", {{"onReqOperate", "4"}, {"TestADShowNative", "104"}}},
    };
    for (auto& [name, expected] : table) {
        // Drops what the previous row left behind, including anything sent when its dialog was
        // hidden.
        hostSent();
        at(dialog(name))->setActive(true);
        EXPECT_EQ(hostSent(), expected) << name;
        at(dialog(name))->setActive(false);
    }
}

TEST_F(HudScene, HealthVideoSetsFiftyAndAFailedOneOnlyTellsWhy) {
    accept("Spot0");
    run(1);
    // Starts above 50 so that setting can be told from adding: a grant that added would end at
    // 170, and one that only ever raised health would stay at 120.
    gm->playerHealth = 120;
    ASSERT_EQ(tap("HUD/HudButtons/HealthButton"), "ok");
    EXPECT_DOUBLE_EQ(timeScale(), 0.01);
    EXPECT_TRUE(shown(dialog("MoreHealthDailog")));
    hostSent();
    ASSERT_EQ(tap(dialog("MoreHealthDailog/Watch")), "ok");
    EXPECT_TRUE(sentVideo("FreeHP"));
    videoAnswer(false);
    EXPECT_TRUE(sentNotice());
    EXPECT_EQ(gm->playerHealth, 120);
    EXPECT_TRUE(shown(dialog("MoreHealthDailog"))) << "the pop-up stays";
    EXPECT_EQ(timeScale(), 1) << "play resumes behind it";

    ASSERT_EQ(tap(dialog("MoreHealthDailog/Watch")), "ok");
    videoAnswer(true);
    EXPECT_EQ(gm->playerHealth, 50);
    EXPECT_FALSE(shown(dialog("MoreHealthDailog")));
    EXPECT_EQ(timeScale(), 1);
}

TEST_F(HudScene, TimeVideoRestartsTheCountdownAtSixty) {
    accept("Spot0");
    run(1);
    // More than 60 is left beforehand, so the video's answer really sets the countdown back to 60
    // rather than adding to it. The bar's maximum moves to 60 with it, which makes the bar read
    // full.
    ASSERT_GT(timer->timeLeft, 80);
    ASSERT_EQ(tap("HUD/HudButtons/TimeButton"), "ok");
    EXPECT_DOUBLE_EQ(timeScale(), 0.01);
    hostSent();
    ASSERT_EQ(tap(dialog("MoreTimeDailog/Watch")), "ok");
    EXPECT_EQ(timeScale(), 1) << "play resumes while the video runs";
    EXPECT_TRUE(sentVideo("FreeTime"));
    videoAnswer(true);
    EXPECT_NEAR(timer->timeLeft, 60, 0.05);
    EXPECT_EQ(comp<eng::Slider>("HUD/Canvas3/TimeBar")->maxValue(), 60);
    EXPECT_FALSE(shown(dialog("MoreTimeDailog")));

    ui->ShowTimePopUp();
    ASSERT_EQ(tap(dialog("MoreTimeDailog/No")), "ok");
    EXPECT_EQ(timeScale(), 1);
    EXPECT_FALSE(shown(dialog("MoreTimeDailog")));
}

TEST_F(HudScene, VideoAnswerAfterTheSceneIsGoneGrantsNothingThere) {
    accept("Spot0");
    run(1);
    ui->ShowHealthPopUp();
    ASSERT_EQ(tap(dialog("MoreHealthDailog/Watch")), "ok");
    world->scenes().switchNow("MissionTest");
    // The fixture's pointer still refers to the old scene's manager, so it is fetched again before
    // use.
    gm = GameManager1::instance.get();
    ASSERT_NE(gm, nullptr);
    frames(1);
    // Zero and 90 are picked to differ from what a granted video leaves, a time scale of 1 and a
    // health of 50, so a late grant would show in either check.
    world->clock().setTimeScale(0);
    gm->playerHealth = 90;
    videoAnswer(true);
    EXPECT_EQ(gm->playerHealth, 90) << "the new scene's health is its own";
    EXPECT_EQ(timeScale(), 0) << "nor does the old pop-up set the clock";
}

TEST_F(HudScene, ReminderWaitsForTheStoryAndGivesTheCameraBack) {
    ui->InitialAnimStory();
    // Just past the story's 20 seconds, so its own ending has run before the test shows the story
    // again by hand.
    run(20.1);
    at("StoryAnimations/Initial")->setActive(true);  // both showing: no reminder
    ui->PlayReminderAnim();
    EXPECT_FALSE(shown("StoryAnimations/Reminder"));
    at("StoryAnimations/Initial")->setActive(false);
    ui->PlayReminderAnim();
    EXPECT_TRUE(shown("StoryAnimations/Reminder"));
    EXPECT_FALSE(shown("HUD/Canvas2"));
    run(16.1);
    EXPECT_FALSE(shown("StoryAnimations/Reminder"));
    EXPECT_TRUE(shown("HUD/Canvas2"));
    EXPECT_TRUE(cameraOn());
}

TEST_F(HudScene, DialogTextsFollowTheLanguage) {
    EXPECT_EQ(comp<eng::Label>(dialog("InstallmentDialog/Text"))->text, "Accept tasks and maintain peace");
    LanguageManager::mLanguage = Language::Chinese;
    frames(1);
    EXPECT_EQ(comp<eng::Label>(dialog("InstallmentDialog/Text"))->text, "接受任务,维护和平");
    // No frame runs between opening the dialog and reading its label: a dialog opened after the
    // change must already show the new language, while the one above had a frame to follow.
    ui->OnPause();
    EXPECT_EQ(comp<eng::Label>(dialog("PauseDailog/Resume/Text"))->text, "继续游戏");
}
