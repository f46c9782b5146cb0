// The two lucky bags in their own scenes: game time stands still while they
// are up, the bar drains one tap a second, the video comes after the panel
// goes and the prize only after a completed one; the rain's clock pays nothing.
#include "frontend/lucky_bags.h"
#include "tests/frontend/chance_fixture.h"

namespace {

constexpr const char* kBag = "UICanvas/FDPanel/Form/Window/";
constexpr const char* kRain = "UICanvas/FDYPanel/Form/";

class Bags : public test::ChanceWorld {
  protected:
    Bags() { fresh(); }
    double timeScale() { return world->clock().timeScale(); }
    // Collects the falling packets from the canvas by name. A packet waiting for removal is still
    // among the children, so it is skipped. The pointers are borrowed, so the list is made anew
    // for each use.
    std::vector<eng::Entity*> packets() {
        std::vector<eng::Entity*> out;
        for (auto& c : ui().canvas()->children())
            if (c->name() == "FDBtn" && !c->removalPending()) out.push_back(c.get());
        return out;
    }
    // Taps one falling packet, as the player does.
    bool tapPacket() {
        // Tries packets until one accepts the click, since some may not be clickable at that
        // moment. A frame is run only after a hit; on false the caller has to run one itself, or
        // time would stand still.
        for (eng::Entity* p : packets())
            if (world->service<eng::Ui>().click(*p).ok) {
                frame();
                return true;
            }
        return false;
    }
};

TEST_F(Bags, OneTapASecondNeverFillsTheBarButQuickTapsDo) {
    boot("FDScene");
    FDPanel* bag = dynamic_cast<FDPanel*>(ui().find("FDPanel"));
    ASSERT_NE(bag, nullptr);
    run(0.5);
    EXPECT_EQ(timeScale(), 0) << "game time stands still behind the bag";
    for (int i = 0; i < 30; ++i) {
        tap(std::string(kBag) + "OpenBtn");
        // The tap itself takes one step, so running the rest makes each pass one second long.
        run(1.0 - world->kHeadlessStep);
    }
    EXPECT_EQ(countSent("ADShowVideo"), 0);
    // After thirty taps the bar holds little more than one tap's worth: the drain has eaten the
    // others.
    EXPECT_LT(bag->btnNum, 1.2f);
    EXPECT_TRUE(sentAny("onVibrateShort", "")) << "every tap vibrates";

    // Forgets the vibrations of the slow taps, so the count below covers the quick ones alone.
    sent.clear();
    const int needed = bag->btnMax;
    int taps = 0;
    // The limit of 20 ends the loop even if the bar never fills.
    while (state("FDPanel") == "shown" && taps < 20) {
        tap(std::string(kBag) + "OpenBtn");
        ++taps;
    }
    EXPECT_TRUE(sentAny("ADShowVideo", "Random props"));
    // Taps a frame apart: the drain takes a few hundredths, so at most one tap more than needed.
    EXPECT_GE(taps, needed);
    EXPECT_LE(taps, needed + 1);
    EXPECT_EQ(countSent("onVibrateShort"), taps);
    EXPECT_EQ(state("FDPanel"), "closing") << "the panel goes as the video is asked for";
    EXPECT_EQ(state("TipsPanel"), "absent") << "no prize before the video";
    // The tagged object and the stopped clock are dealt with as soon as the panel starts closing,
    // not when the video ends.
    EXPECT_EQ(world->findWithTag("FD"), nullptr);
    EXPECT_EQ(timeScale(), 1);
    // Lets the panel finish closing first: the prize must still be paid when the answer comes
    // after it.
    run(1);
    answerVideo(true);
    EXPECT_EQ(state("TipsPanel"), "shown");
    // The bag may pay coins or brawns, so the two are added. An unpaid wallet holds 0 coins and 10
    // brawns, a sum of 10.
    EXPECT_GT(wallet().Coins() + wallet().Brawns(), 10) << "a prize was paid";
}

TEST_F(Bags, AnUnfinishedVideoPaysNothing) {
    boot("FDScene");
    run(0.5);
    auto* bag = dynamic_cast<FDPanel*>(ui().find("FDPanel"));
    ASSERT_NE(bag, nullptr);
    for (int i = 0; i < 20 && state("FDPanel") == "shown"; ++i)
        tap(std::string(kBag) + "OpenBtn");
    // Proves that the video was asked for; otherwise the empty result below would show nothing
    // about the answer.
    EXPECT_TRUE(sentAny("ADShowVideo", "Random props"));
    run(1);
    answerVideo(false);
    EXPECT_EQ(state("TipsPanel"), "absent");
    EXPECT_EQ(wallet().Coins(), 0);
    EXPECT_EQ(wallet().Brawns(), 10);
}

TEST_F(Bags, ClosingEitherPanelRestoresGameTimeAtOnce) {
    for (const char* scene : {"FDScene", "FDYScene"}) {
        boot(scene);
        const bool rain = std::string(scene) == "FDYScene";
        const std::string close = std::string(rain ? kRain : kBag) + "CloseBtn";
        run(1);
        EXPECT_EQ(timeScale(), 0) << scene;
        EXPECT_FLOAT_EQ(at(close)->transform().localScale().x, 0) << scene << ": the close button waits";
        // The button grows to full size while the time scale is 0, so its delay does not run on
        // game time. It is hidden at 1 second and there at 6.5.
        run(5.5);
        EXPECT_FLOAT_EQ(at(close)->transform().localScale().x, 1) << scene;
        tap(close);
        // Checked straight after the tap, while the panel still has its closing to do; "absent" is
        // expected only a second later.
        EXPECT_EQ(timeScale(), 1) << scene;
        EXPECT_EQ(world->findWithTag(rain ? "FDY" : "FD"), nullptr) << scene;
        run(1);
        EXPECT_EQ(state(rain ? "FDYPanel" : "FDPanel"), "absent") << scene;
    }
}

TEST_F(Bags, ARainThatRunsOutPaysNothing) {
    boot("FDYScene");
    run(0.5);
    tap(std::string(kRain) + "OpenForm/OpenBtn");
    run(2);
    EXPECT_FALSE(packets().empty()) << "packets fall once the rain starts";
    // With the 2 seconds above, this makes 12 seconds since the start, which is past the end of
    // the rain's clock.
    run(10);
    EXPECT_EQ(countSent("ADShowVideo"), 0);
    EXPECT_NE(state("FDYPanel"), "shown");
    EXPECT_TRUE(packets().empty()) << "the clock's end clears the rain";
    EXPECT_EQ(timeScale(), 1);
    EXPECT_EQ(wallet().Coins(), 0);
    EXPECT_EQ(wallet().Brawns(), 10);
}

TEST_F(Bags, CatchingEnoughPacketsAsksForTheVideoAndClearsTheRain) {
    boot("FDYScene");
    run(0.5);
    auto* rain = dynamic_cast<FDYPanel*>(ui().find("FDYPanel"));
    ASSERT_NE(rain, nullptr);
    tap(std::string(kRain) + "OpenForm/Bag/Art");  // the bag starts the rain too
    int caught = 0;
    // Each pass runs one frame, either inside tapPacket after a catch or in the else branch. The
    // limit of 600 ends the test if too few packets can be caught.
    for (int i = 0; i < 600 && caught < rain->btnMax; ++i) {
        if (tapPacket())
            ++caught;
        else
            frame();
        // The last catch closes the panel, and no more packets should be tapped then.
        if (state("FDYPanel") != "shown") break;
    }
    EXPECT_TRUE(sentAny("ADShowVideo", "Lucky bag rain"));
    EXPECT_EQ(state("FDYPanel"), "closing");
    EXPECT_TRUE(packets().empty());
    // Answered while the panel is still closing, unlike in the bag test, where it has gone by
    // then.
    answerVideo(true);
    EXPECT_EQ(state("TipsPanel"), "shown");
    EXPECT_EQ(timeScale(), 1);
}

}  // namespace
