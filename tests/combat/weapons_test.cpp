// The player's weapons on a small range: drawing, the shot clock, hit-scan,
// ammunition and the rocket launcher's wind-up.
#include <gtest/gtest.h>

#include "combat/movers.h"
#include "core/language/language.h"
#include "platform/physics/particles.h"
#include "platform/ui/ui.h"
#include "tests/combat/combat_fixture.h"

namespace {

using test::DamageLog;
using test::Range;

TEST_F(Range, WeaponButtonsDrawAndHolsterInTurns) {
    // Reads the weapon's own active flag, which is how a drawn weapon is told from a holstered
    // one.
    auto shown = [&](int i) { return guns->weapons[static_cast<size_t>(i)]->activeSelf(); };
    input().pressButton("Weapon0");  // what the HUD and the desktop's 1 key send
    frames(1);
    input().releaseButton("Weapon0");
    EXPECT_TRUE(shown(0));
    EXPECT_TRUE(guns->RealgunBool);
    EXPECT_EQ(prefs().getInt("Real_GunBool"), 1);
    EXPECT_EQ(stats[0]->stored, 1) << "the armoury stores the drawn weapon's damage";
    // Both values come from the weapon's stats component, which the fixture filled with 25 and
    // 0.1.
    EXPECT_EQ(guns->weaponDamage, 25);
    EXPECT_FLOAT_EQ(guns->fireRate, 0.1f);
    // Child 0 is the Spawn entity the fixture placed under each weapon.
    EXPECT_EQ(guns->bulletSpawnPoint(), guns->weapons[0]->child(0));

    input().pressButton("Weapon2");  // any button holsters a drawn weapon
    frames(1);
    input().releaseButton("Weapon2");
    EXPECT_FALSE(shown(0) || shown(1) || shown(2));
    EXPECT_EQ(prefs().getInt("Real_GunBool"), 0);
    // A frame with the button up separates the two presses. The first only put weapon 0 away, and
    // it takes this second one to draw weapon 2.
    frames(1);
    input().pressButton("Weapon2");
    frames(1);
    EXPECT_TRUE(shown(2));
    EXPECT_FALSE(shown(0));
}

TEST_F(Range, HeldFireShootsJustOverTwiceTheRateApart) {
    DamageLog* t = target("Enemy");
    draw(0);
    holdFire(true);
    std::vector<double> shots;
    int last = rounds("RiffleAmmo");
    for (int i = 0; i < 120; ++i) {
        frames(1);
        // A shot is recognised by the round it spends, so its time is known to within one frame.
        if (rounds("RiffleAmmo") != last) shots.push_back(now());
        last = rounds("RiffleAmmo");
    }
    // Two seconds at a little over 0.2 s a shot give about nine. Asking for five makes sure the
    // loop below has gaps to check.
    ASSERT_GE(shots.size(), 5u);
    for (size_t i = 1; i < shots.size(); ++i) {
        EXPECT_GE(shots[i] - shots[i - 1], 0.2 - 1e-6) << "twice the rate, not the rate";
        // A shot can leave only on a frame, so the gap may exceed 0.2 s by up to one step. The
        // 1e-6 absorbs rounding.
        EXPECT_LE(shots[i] - shots[i - 1], 0.2 + eng::World::kHeadlessStep + 1e-6);
    }
    EXPECT_EQ(t->taken.size(), shots.size());
    EXPECT_EQ(t->taken.front(), 25);
    holdFire(false);
    frames(1);
    // Read one frame after the release. The second that follows is several shot intervals long, so
    // continued firing would show.
    int after = rounds("RiffleAmmo");
    run(1);
    EXPECT_EQ(rounds("RiffleAmmo"), after) << "no shot leaves after the release";

    gm->gameOver = true;
    holdFire(true);
    run(1);
    EXPECT_EQ(rounds("RiffleAmmo"), after) << "nor once play has ended";
}

TEST_F(Range, AMissSpendsARoundAndDealsNothing) {
    DamageLog* far = target("Enemy", {0, 1.5f, 1100});  // beyond the 1000 units of the ray
    draw(0);
    holdFire(true);
    // Two frames are far shorter than the 0.2 s between shots, so exactly one round goes: 100
    // becomes 99.
    frames(2);
    holdFire(false);
    frames(1);
    EXPECT_EQ(rounds("RiffleAmmo"), 99);
    EXPECT_TRUE(far->taken.empty());
    EXPECT_EQ(world->findByName("BulletEffect"), nullptr) << "no impact effect without a hit";
}

TEST_F(Range, HitScanHurtsGunmenAndCarsOnly) {
    struct Case {
        const char* tag;
        bool hurt;
    };
    for (Case c : {Case{"Enemy", true}, Case{"car", true}, Case{"heli", false}, Case{"Untagged", false}}) {
        SCOPED_TRACE(c.tag);
        DamageLog* t = target(c.tag);
        guns->weaponDamage = 40;
        guns->weapons[0]->setActive(true);
        // Called directly, past the buttons and the shot clock, so each case fires exactly once.
        // The weapon is made active by hand because draw() is not used.
        guns->hitScan("RiffleAmmo");
        EXPECT_EQ(t->taken, c.hurt ? std::vector<float>{40} : std::vector<float>{});
        // Removed so that it does not stand in the line of fire of the next case's target.
        world->remove(&t->entity());
        frames(1);
    }
    // Four cases at one round each take 100 down to 96, including the two that hurt nothing.
    EXPECT_EQ(rounds("RiffleAmmo"), 96) << "every shot spends its round, hit or not";
}

TEST_F(Range, TheLastRoundHitsThenTheMessageAndNoShot) {
    auto* panel = world->create("MsgPanel");
    panel->setActive(false);
    auto* text = world->create("Text", panel)->add<eng::Label>();
    guns->msgPanel = panel;
    guns->msgText = text;
    prefs().setInt("RiffleAmmo", 1);
    DamageLog* t = target("Enemy");
    draw(0);
    holdFire(true);
    // Fire stays held for several shot intervals: the first shot spends the last round, and the
    // later attempts find none and bring up the message.
    run(1);
    EXPECT_EQ(t->taken.size(), 1u);
    EXPECT_EQ(rounds("RiffleAmmo"), 0);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(text->text, "Ammo have not enough! Please provide additional bullets!");
    // The language changes while the panel is open, and one frame is enough for the text to
    // follow, so it is not fixed at the moment the message appears.
    LanguageManager::mLanguage = Language::Chinese;
    frames(1);
    EXPECT_EQ(text->text, "子弹不足!请补充子弹!");
    // The language is static and outlives this test's world, so it is set back for the tests that
    // follow.
    LanguageManager::mLanguage = Language::English;
    EXPECT_EQ(rounds("RiffleAmmo"), 0) << "never below 0";
    holdFire(false);
    // Checks at 1.9 s and 2.1 s after the release bracket the time the message stays up.
    run(1.9);
    EXPECT_TRUE(panel->activeSelf());
    run(0.2);
    EXPECT_FALSE(panel->activeSelf()) << "the message goes a while after the last attempt";
}

TEST_F(Range, RocketLeavesAfterTheWindUpAndATapLaunchesNothing) {
    draw(1);
    holdFire(true);
    frames(18);  // 0.3 s
    holdFire(false);
    // Waits well beyond the one-second wind-up, so a launch still pending after the tap would show
    // up as a spent round.
    run(2);
    EXPECT_EQ(rounds("MissileAmmo"), 100) << "a tap shorter than a second launches nothing";

    const double pressed = now();
    holdFire(true);
    double launched = -1;
    // The spent round marks the launch. If none comes within 120 frames, launched stays at -1 and
    // the assertion below fails instead of the loop running on.
    for (int i = 0; i < 120 && launched < 0; ++i) {
        frames(1);
        if (rounds("MissileAmmo") < 100) launched = now();
    }
    ASSERT_GT(launched, 0);
    EXPECT_GE(launched - pressed, 1.0);
    EXPECT_LT(launched - pressed, 1.1);
    EXPECT_EQ(count<BazookaMissileMover>(), 1u) << "a rocket is launched even when the ray hits nothing";
}

TEST_F(Range, ARocketOnAGunmanHurtsAtOnceAndAgainOnImpact) {
    DamageLog* t = target("Enemy", {0, 1.5f, 15});
    draw(1);
    holdFire(true);
    // Stops in the frame of the first damage, while the rocket is still on its way. The clock
    // limit ends the wait if nothing is hit.
    while (t->taken.empty() && now() < 3)
        frames(1);
    holdFire(false);
    ASSERT_EQ(t->taken, std::vector<float>{25}) << "the launcher's own damage through the ray";
    ASSERT_NE(world->findByName("MissileEffect"), nullptr) << "an explosion where the ray hit";
    run(1);
    // The 25 is the launcher's weaponDamage, dealt through the ray, and the 100 comes from the
    // rocket itself, so one launch hurts the gunman twice.
    EXPECT_EQ(t->taken, (std::vector<float>{25, 100})) << "then the rocket's own damage when it strikes";
}

TEST_F(Range, ShakeNudgesWithinItsPowerAndAZeroTimerShakesOnce) {
    auto* shake = camera->get<ShakeObject>();
    const eng::Vec3 start = camera->transform().position();
    shake->ShakeCamera(0.5f, 0);
    frames(1);
    eng::Vec3 moved = camera->transform().position();
    EXPECT_NE(moved, start);
    // The power limits the length of the sideways and vertical offset taken together, not each
    // axis by itself. Depth stays untouched.
    EXPECT_LE(std::hypot(moved.x - start.x, moved.y - start.y), 0.5f + 1e-5f);
    EXPECT_EQ(moved.z, start.z);
    frames(3);
    // The camera stays where the last nudge left it and is not brought back to its start, so this
    // compares with moved and not with start.
    EXPECT_EQ(camera->transform().position(), moved) << "the timer ran out after one frame";
}

}  // namespace
