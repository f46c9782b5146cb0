// Aiming as the player sees it on the firing range: the camera closing in while
// firing and coming back after, the crosshair on the spot the shot goes to, the
// marks of hits and kills, and the cues towards whoever hurt the player.
#include <gtest/gtest.h>

#include <algorithm>

#include "combat/aim_hud.h"
#include "platform/device/device.h"
#include "platform/kits/character.h"
#include "platform/physics/internal.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "tests/combat/combat_fixture.h"

namespace {

// A gunman's health as the reports read it: down once its flag is set.
class Downable : public eng::Component {
  public:
    // Two hits of the 20 set in the marking test bring this down: 30, 10, then -10.
    float health = 30;
    bool dead = false;
    void ReduceEnemyHealth(float d) {
        health -= d;
        if (health <= 0) dead = true;
    }
    static void describe(eng::Describe<Downable>& d) {
        d.field("dead", &Downable::dead);
        d.op("ReduceEnemyHealth", &Downable::ReduceEnemyHealth);
    }
};

// Builds on the firing range a camera that follows the player, a crosshair with its hit and kill
// marks, and a ring of eight cues. The tests then hold fire, move the camera or deal damage
// directly, and read the components back through the pointers kept here.
class Aiming : public test::Range {
  protected:
    eng::FollowCamera* follow = nullptr;
    Crosshair* cross = nullptr;
    HitMarker* marks = nullptr;
    DamageCues* cues = nullptr;
    eng::Entity* hitMark = nullptr;
    eng::Entity* killMark = nullptr;

    Aiming() {
        // The expected screen positions in the tests rest on this size: its middle is 640, 360.
        world->service<eng::Device>().setScreenSize(1280, 720);
        camera->setTag("MainCamera");
        camera->add<eng::Camera>();
        follow = camera->add<eng::FollowCamera>();
        follow->target = player;
        follow->pitch = 0;
        follow->sideOffset = 0.6f;
        // The crosshair's mode goes with this: the vehicle test puts a tank here and expects
        // Vehicle instead of OnFoot.
        gm->activePlayer = player;

        eng::Entity* canvas = world->create("AimHUD");
        canvas->add<eng::Canvas>();
        eng::Entity* c = world->create("Crosshair", canvas);
        auto* rect = c->add<eng::UiRect>();
        rect->anchorMin = rect->anchorMax = {0, 0};
        c->add<eng::Picture>();
        cross = c->add<Crosshair>();
        hitMark = world->create("Hit", c);
        killMark = world->create("Kill", c);
        marks = c->add<HitMarker>();
        marks->hit = hitMark;
        marks->kill = killMark;
        eng::Entity* ring = world->create("Cues", canvas);
        cues = ring->add<DamageCues>();
        // Eight cues share the full circle, 45 degrees each, counted clockwise from straight
        // ahead: 2 is right, 4 behind, 6 left. The order of this list is what a cue number means.
        for (int i = 0; i < 8; ++i) {
            eng::Entity* cue = world->create("Cue" + std::to_string(i), ring);
            cue->add<eng::UiRect>();
            cues->cues.emplace_back(cue->add<eng::Picture>());
        }
        frames(2);
    }
    // A single shot: fire held for one frame.
    void shoot() {
        holdFire(true);
        frames(1);
        holdFire(false);
        // A frame with the button up ends the press, so the next call starts a new one.
        frames(1);
    }
};

TEST_F(Aiming, FiringClosesTheCameraInAndItComesBackAfterTheLastShot) {
    // Read before the weapon is drawn, so that it is the walking distance the camera must return
    // to.
    const float rest = follow->distance;
    draw(0);
    holdFire(true);
    run(1.5);
    // The follow distance is the setting and must match exactly; currentDistance is where the
    // camera has eased to, so it gets a tolerance after 1.5 s.
    EXPECT_FLOAT_EQ(follow->distance, PlayerShootingControls::kAimDistance);
    EXPECT_NEAR(follow->currentDistance(), PlayerShootingControls::kAimDistance, 0.05f)
        << "the aiming distance holds while the burst goes on";
    holdFire(false);
    run(0.1);
    EXPECT_FLOAT_EQ(follow->distance, PlayerShootingControls::kAimDistance) << "short pauses keep the aim";
    // With the 0.1 s above this makes the 2 s allowed for coming back.
    run(1.9);
    EXPECT_FLOAT_EQ(follow->distance, rest);
    EXPECT_NEAR(follow->currentDistance(), rest, 0.05f) << "back within 2 s of the last shot";

    // Leaving on foot mid-burst (boarding, dying) gives the distance back at once.
    holdFire(true);
    run(0.5);
    ASSERT_FLOAT_EQ(follow->distance, PlayerShootingControls::kAimDistance);
    guns->setEnabled(false);
    // No frame runs between the disabling and this check, so the distance has to be restored by
    // the disabling itself.
    EXPECT_FLOAT_EQ(follow->distance, rest);
}

TEST_F(Aiming, TheCameraKeepsOutOfWallsAndThePlayersBody) {
    follow->distance = 4;
    follow->snap();
    // The unobstructed position, taken before there are walls, is what the last check compares
    // against. The snap before it leaves no easing to wait for.
    const eng::Vec3 free = camera->transform().position();
    // A wall right behind the player, and one at the shoulder the view looks over.
    eng::Entity* back = world->create("Back");
    // The wall is 0.4 deep around z = -1.5, so its near face is at -1.3; the check below asks for
    // 0.1 m more than that.
    back->transform().setPosition({0, 1.5f, -1.5f});
    back->add<eng::BoxCollider>()->size = {6, 4, 0.4f};
    eng::Entity* side = world->create("Side");
    // The near face is at 0.7 - 0.2 = 0.5, closer in than the 0.6 side offset the camera would
    // like to take.
    side->transform().setPosition({0.7f, 1.5f, 0});
    side->add<eng::BoxCollider>()->size = {0.4f, 4, 6};
    // The colliders were placed by hand, so physics must take over their transforms before the
    // camera's next query can meet them.
    world->service<eng::Physics>().syncTransforms();
    follow->snap();
    eng::Vec3 at = camera->transform().position();
    EXPECT_GT(at.z, -1.3f + 0.1f) << "in front of the wall behind";
    EXPECT_LT(at.x, 0.5f - 0.1f) << "this side of the wall at the shoulder";
    world->remove(back);
    world->remove(side);
    frames(1);
    follow->snap();
    EXPECT_NEAR((camera->transform().position() - free).length(), 0, 1e-3f) << "its own body is not a wall";
}

TEST_F(Aiming, TheCrosshairIsWhereTheHitScanLands) {
    // The box spans x from -1 to 3 and has its front face at z = 14.5, wide enough for a view that
    // looks past the shoulder.
    test::DamageLog* box = target("Enemy", {1, 1.5f, 15}, {4, 3, 1});
    frames(1);
    EXPECT_FALSE(cross->entity().get<eng::Picture>()->enabled()) << "holstered: no crosshair";
    draw(0);
    frames(1);
    ASSERT_EQ(cross->mode(), Crosshair::Mode::OnFoot);
    EXPECT_TRUE(cross->entity().get<eng::Picture>()->enabled());
    EXPECT_TRUE(cross->onTarget());
    // Both points are read before firing, so the shot is held against what the player was shown
    // and not against an aim worked out afterwards.
    const eng::Vec3 aimed = cross->aimPoint();
    const eng::Vec2 onScreen = cross->screenPoint();
    shoot();
    ASSERT_EQ(box->taken.size(), 1u);
    EXPECT_NEAR((guns->hitPoint - aimed).length(), 0, 0.05f);
    // The crosshair's own screen point seen back through the camera is the same spot.
    auto* cam = camera->get<eng::Camera>();
    auto back = cam->worldToScreen(guns->hitPoint, {1280, 720});
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x, onScreen.x, 1.0f);
    EXPECT_NEAR(back->y, onScreen.y, 1.0f);
    EXPECT_NEAR(onScreen.x, 640, 1.0f) << "on foot the shot goes down the view's middle";
    EXPECT_NEAR(onScreen.y, 360, 1.0f);
    // The mark as laid out on the canvas must sit on the computed point as well, or the picture
    // would show another spot than the one aimed at.
    eng::Rect r = cross->entity().get<eng::UiRect>()->screenRect();
    EXPECT_NEAR(r.center().x, onScreen.x, 1.0f);
    EXPECT_NEAR(r.center().y, onScreen.y, 1.0f);
}

TEST_F(Aiming, AVehiclesCrosshairFollowsItsMuzzle) {
    // A vehicle driven by the player: its gun points down and to the right of the view.
    eng::Entity* tank = world->create("Tank");
    tank->transform().setPosition({0, 0, 0});
    tank->add<eng::BoxCollider>()->size = {3, 1.2f, 5};
    eng::Entity* muzzle = world->create("MissileSpawn", tank);
    muzzle->transform().setLocalPosition({0, 1, 3});
    // The barrel points 8 degrees down and 10 to the right. From 1 m up its line meets the ground
    // about 7 m on, near z = 10.
    muzzle->transform().setLocalRotation(eng::Quat::euler({8, 10, 0}));
    muzzle->add<AimMuzzle>();
    eng::Entity* ground = world->create("Ground");
    // The slab is 0.2 thick around y = -0.1, which puts its top at 0, the height expected of the
    // aim point.
    ground->transform().setPosition({0, -0.1f, 0});
    ground->add<eng::BoxCollider>()->size = {400, 0.2f, 400};
    world->service<eng::Physics>().syncTransforms();
    player->setActive(false);
    follow->setEnabled(false);  // the vehicles' own camera stands in: placed by hand here
    gm->activePlayer = tank;
    camera->transform().setPosition({0, 4, -8});
    camera->transform().setRotation(eng::Quat::euler({10, 0, 0}));
    frames(1);
    ASSERT_EQ(cross->mode(), Crosshair::Mode::Vehicle);
    const eng::Vec3 p = cross->aimPoint();
    EXPECT_NEAR(p.y, 0, 0.01f) << "the shell comes down on the road ahead";
    // On the muzzle's line, not the camera's.
    eng::Vec3 from = muzzle->transform().position(), dir = muzzle->transform().forward();
    // Taking away the part of the offset that runs along the barrel leaves the sideways distance
    // from its line, which should be nearly zero.
    eng::Vec3 off = (p - from) - dir * dot(p - from, dir);
    EXPECT_LT(off.length(), 0.01f);
    EXPECT_GT(cross->screenPoint().x, 660) << "right of the middle, as the gun points";
    // The spot lies about 18 m ahead of the camera and 4 m under it, some 12.5 degrees down
    // against the camera's 10, so it falls below the middle. Screen y grows upwards, hence the
    // smaller number.
    EXPECT_LT(cross->screenPoint().y, 360) << "below it";
    auto seen = camera->get<eng::Camera>()->worldToScreen(p, {1280, 720});
    ASSERT_TRUE(seen);
    EXPECT_NEAR(seen->x, cross->screenPoint().x, 0.5f);
    EXPECT_NEAR(seen->y, cross->screenPoint().y, 0.5f);
    // Pointing at the sky, the mark stays on the line, at the shell's range.
    muzzle->transform().setLocalRotation(eng::Quat::euler({-5, 0, 0}));
    frames(1);
    EXPECT_NEAR((cross->aimPoint() - muzzle->transform().position()).length(), 300, 0.5f);
}

TEST_F(Aiming, ThePlayersHitsAndKillsAreMarkedAndTheStruckFlashes) {
    eng::Entity* gunman = world->create("Gunman");
    gunman->setTag("Enemy");
    gunman->setLayer(9);
    gunman->transform().setPosition({0, 1.5f, 15});
    gunman->add<eng::BoxCollider>()->size = {3, 3, 1};
    gunman->add<Downable>();
    auto* body = gunman->add<eng::MeshRenderer>();
    // Kept to see both that the flash changes the colour and that the old one returns.
    const eng::Color before = body->color;
    world->service<eng::Physics>().syncTransforms();
    stats[0]->weaponDamage = 20;
    draw(0);
    frames(1);
    holdFire(true);
    frames(1);
    EXPECT_EQ(marks->hits(), 1);
    EXPECT_TRUE(hitMark->activeSelf());
    EXPECT_FALSE(killMark->activeSelf());
    EXPECT_NE(body->color.g, before.g) << "the struck gunman flashes";
    holdFire(false);
    // The 0.3 s is chosen between the two marks' times: a hit mark must be gone by then, while a
    // kill mark must still show and be gone 0.5 s later.
    run(0.3);
    EXPECT_FALSE(hitMark->activeSelf()) << "a hit shows a moment";
    EXPECT_EQ(body->color.g, before.g) << "and its colours come back";

    shoot();  // 40 of 30: down
    EXPECT_EQ(marks->kills(), 1);
    EXPECT_TRUE(killMark->activeSelf());
    EXPECT_FALSE(hitMark->activeSelf());
    run(0.3);
    EXPECT_TRUE(killMark->activeSelf()) << "a kill shows longer";
    run(0.5);
    EXPECT_FALSE(killMark->activeSelf());

    // Someone else's blow marks nothing.
    eng::Collider* c = gunman->get<eng::BoxCollider>();
    // No shooter is passed here, so the blow is not credited to the player and both counts must
    // stay as they were.
    game::combat::dealDamage(game::combat::struckBy(*c), {"Enemy"}, 5);
    EXPECT_EQ(marks->hits(), 1);
    EXPECT_EQ(marks->kills(), 1);
}

TEST_F(Aiming, ABlowToThePlayerLightsTheCueTowardsItsSource) {
    struct Case {
        eng::Vec3 from;
        int cue;
    } cases[] = {
        {{0, 0, 10}, 0},   // ahead
        {{10, 0, 10}, 1},  // ahead right
        {{10, 0, 0}, 2},   // right
        {{0, 0, -10}, 4},  // behind
        {{-10, 0, 0}, 6},  // left
        {{-10, 0, 9}, 7},  // ahead left
    };
    // A source at (-10, 9) lies about 48 degrees to the left, or 312 clockwise; 312 / 45 is 6.9,
    // so the nearest cue is 7. That case shows the angle is rounded, not cut down to 6.
    for (const Case& k : cases)
        EXPECT_EQ(cues->cueFor({0, 0, 0}, {0, 0, 1}, k.from), k.cue) << k.from.x << "," << k.from.z;
    // Turned to face +x, a source at +x is ahead.
    EXPECT_EQ(cues->cueFor({0, 0, 0}, {1, 0, 0}, {5, 0, 0}), 0);

    // Through the damage routing, as a gunman's bullet arrives from the right of the view.
    gm->playerHealth = 100;
    // An unrotated camera looks along +z, which makes the source 8 m along +x lie to its right.
    camera->transform().setRotation(eng::Quat::identity());
    eng::Collider* body = player->get<eng::CapsuleCollider>();
    game::combat::dealDamage(game::combat::struckBy(*body), {"Player"}, 5, game::combat::Shooter::Other,
                             player->transform().position() + eng::Vec3{8, 0, 0});
    EXPECT_EQ(cues->lastCue(), 2);
    EXPECT_TRUE(cues->cues[2]->entity().activeSelf());
    EXPECT_FALSE(cues->cues[0]->entity().activeSelf());
    run(cues->seconds + 0.1);
    EXPECT_FALSE(cues->cues[2]->entity().activeSelf()) << "the cue fades out";
    // A blow with no known source lights nothing.
    game::combat::dealDamage(game::combat::struckBy(*body), {"Player"}, 5);
    // This is a running total: the first cue has faded by now and still counts, so a second one
    // would make it 2.
    EXPECT_EQ(cues->cuesShown(), 1);
}

}  // namespace

ENG_COMPONENT(Downable)

namespace {

// A gunman as the city's template has him: an upright capsule on his feet.
test::DamageLog* gunmanAt(eng::World& world, eng::Vec3 centre) {
    eng::Entity* g = world.create("Gunman");
    g->setTag("Enemy");
    g->setLayer(9);
    // The object's origin is at his feet, 0.9 below the given centre, and the capsule is raised by
    // the same 0.9, so its middle lands exactly on the point the caller asked for.
    g->transform().setPosition(centre - eng::Vec3{0, 0.9f, 0});
    auto* c = g->add<eng::CapsuleCollider>();
    c->radius = 0.35f;
    c->height = 1.8f;
    c->center = {0, 0.9f, 0};
    auto* log = g->add<test::DamageLog>();
    world.service<eng::Physics>().syncTransforms();
    return log;
}

TEST_F(Aiming, TheCrosshairAndTheShotOfOneFrameShareOneRay) {
    test::DamageLog* box = target("Enemy", {1, 1.5f, 15}, {4, 3, 1});
    draw(0);
    frames(2);
    auto rays = [](const std::vector<eng::QueryRecord>& q) {
        return std::count_if(q.begin(), q.end(),
                             [](const eng::QueryRecord& r) { return r.kind == eng::QueryRecord::Kind::Ray; });
    };
    std::vector<eng::QueryRecord> trace;
    // Physics writes its queries into this local list for the one frame with the shot; the pointer
    // is cleared right after, before the list goes out of scope.
    world->service<eng::Physics>().impl().trace = &trace;
    holdFire(true);
    frames(1);
    world->service<eng::Physics>().impl().trace = nullptr;
    holdFire(false);
    ASSERT_EQ(box->taken.size(), 1u);
    EXPECT_TRUE(cross->onTarget());
    // Crosshair and gun both need to know what lies ahead, yet a single ray may be cast: a second
    // one would mean each had asked for itself.
    EXPECT_EQ(rays(trace), 1);
}

TEST_F(Aiming, AShotThatOnlyJustMissesAGunmanInViewStillHitsHim) {
    struct Case {
        const char* what;
        float ahead, aside;  // metres along the shot's line and beside it, to his middle
        bool wall;
        bool hit;
    };
    // The capsule's radius is 0.35, so the gap to its side decides, seen as an angle. At 15 m,
    // 0.55 aside leaves 0.2 m or about 0.8 degrees, a hit; 1.0 leaves 0.65 m or 2.5 degrees, a
    // miss. At 60 m the same 0.65 m is just 0.6 degrees and hits, while 2.0 leaves 1.65 m or 1.6
    // degrees and misses.
    const Case cases[] = {
        {"on the line", 15, 0, false, true},
        {"a hand's width past his shoulder, near", 15, 0.55f, false, true},
        {"a metre off, near", 15, 1.0f, false, false},
        {"a metre off, far: a few pixels on screen", 60, 1.0f, false, true},
        {"two metres off, far", 60, 2.0f, false, false},
        {"just off, but behind a wall", 15, 0.55f, true, false},
    };
    draw(0);
    frames(1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The aim is asked for anew in each case, so the gunman is placed by the view as it stands
        // after the earlier shots.
        auto a = guns->aim();
        ASSERT_TRUE(a);
        const eng::Vec3 dir = a->direction * (1 / a->direction.length());
        // The cross product with up gives a level direction at right angles to the shot; dividing
        // by its length makes aside count in metres.
        const eng::Vec3 side = eng::cross(dir, {0, 1, 0}) * (1 / eng::cross(dir, {0, 1, 0}).length());
        test::DamageLog* g = gunmanAt(*world, a->origin + dir * k.ahead + side * k.aside);
        eng::Entity* wall = nullptr;
        if (k.wall) {
            wall = world->create("Wall");
            // Halfway along, the wall covers 0.25 to 0.85 m aside. The shot's own line passes it,
            // but the line to the gunman's middle is 0.275 m aside there and is blocked.
            wall->transform().setPosition(a->origin + dir * (k.ahead * 0.5f) + side * k.aside);
            wall->add<eng::BoxCollider>()->size = {0.6f, 3, 0.6f};
            world->service<eng::Physics>().syncTransforms();
        }
        // The crosshair needs a frame to take in the new gunman before it is read.
        frames(1);
        EXPECT_EQ(cross->onTarget(), k.hit) << "the crosshair tells whether the shot will hit";
        shoot();
        EXPECT_EQ(g->taken.size(), k.hit ? 1u : 0u);
        // Removed so that a gunman from one case cannot be hit in the next.
        world->remove(&g->entity());
        if (wall) world->remove(wall);
        run(1.0);  // past the rifle's rate of fire
    }
}

}  // namespace
