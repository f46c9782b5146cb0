/*
 * Runs the countdown of the mission at Spot0, which has a limit of 90 seconds, and compares the
 * timer's numbers and the time bar with the game time that has passed. The mission has to be
 * accepted first, which starts the count; StartTimer then puts another limit in its place. At the
 * end of the count the timer stops and the mission is lost.
 */
#include "tests/gameplay/mission_fixture.h"

using test::MissionScene;

TEST_F(MissionScene, CountdownReadsSixtyOfNinetyAfterThirtySeconds) {
    accept("Spot0");
    run(30);
    EXPECT_NEAR(timer->timeLeft, 60, 0.02);
    EXPECT_EQ(timer->totalTime, 90);
    auto* bar = comp<eng::Slider>("HUD/Canvas3/TimeBar");
    EXPECT_NEAR(bar->value(), 60, 0.02);
    EXPECT_EQ(bar->maxValue(), 90);
    // 45.5 s have passed, so 44.5 s remain; the seconds drop the fraction and read 44.
    run(15.5);
    EXPECT_EQ(timer->minutes, 0);
    EXPECT_EQ(timer->seconds, 44);
    EXPECT_EQ(ui->resultPanel, "");
}

TEST_F(MissionScene, CountdownLosesInTheFirstFrameBelowZero) {
    accept("Spot0");
    // Quarter-second frames subtract exactly, so the count lands on 0 itself.
    timer->StartTimer(0.5f);
    world->runFrame(0.25);
    world->runFrame(0.25);
    EXPECT_EQ(timer->timeLeft, 0);
    EXPECT_FALSE(timer->stop);
    EXPECT_FALSE(gm->gameOver) << "zero still counts as time left";
    // This frame takes the count to -0.25, yet minutes and seconds must still read 0.
    world->runFrame(0.25);
    EXPECT_TRUE(timer->stop);
    EXPECT_TRUE(gm->gameOver);
    EXPECT_EQ(timer->minutes, 0);
    EXPECT_EQ(timer->seconds, 0);
    EXPECT_EQ(ui->resultPanel, "LostPanel") << "a time-out loses at once";
}

TEST_F(MissionScene, CountdownFollowsTheTimeScale) {
    accept("Spot0");
    world->clock().setTimeScale(0);
    run(5);
    EXPECT_EQ(timer->timeLeft, 90);
    world->clock().setTimeScale(0.01f);
    // Ten seconds at a scale of 0.01 take 0.1 s off the count.
    run(10);
    EXPECT_NEAR(timer->timeLeft, 89.9, 0.005);
}

TEST_F(MissionScene, RestartedCountdownTakesTheNewLimit) {
    accept("Spot0");
    run(10);
    timer->StartTimer(60);
    EXPECT_EQ(timer->timeLeft, 60);
    EXPECT_EQ(timer->totalTime, 60);
    EXPECT_EQ(comp<eng::Slider>("HUD/Canvas3/TimeBar")->maxValue(), 60);
}
