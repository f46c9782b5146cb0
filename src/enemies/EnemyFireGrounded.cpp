#include "enemies/EnemyFireGrounded.h"

#include <algorithm>

#include "enemies/line_of_sight.h"
#include "gameplay/mission/GameManager1.h"
#include "platform/base/log.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/scene/content.h"
#include "platform/scene/world.h"

void EnemyFireGrounded::onStart() {
    audioSource_ = entity().get<eng::AudioSource>();
    // The animator may sit on the model below the gunman.
    anime_ = entity().getInChildren<eng::Animator>(true);
}

namespace {
// The shot flies level from the gun: it meets the target at the gun's height,
// kept within a standing man's body (a vehicle's is no taller).
constexpr float kBodyLow = 0.3f, kBodyHigh = 1.6f;
}  // namespace

void EnemyFireGrounded::onFrame() {
    GameManager1* gm = GameManager1::instance.get();
    if (gm && gm->activePlayer) target = gm->activePlayer.get();
    showBarIfSeen(gm);
    // Hold fire once play has ended, and while the intro plays (the player can do nothing).
    if (gm && (gm->gameOver || gm->introPlaying())) {
        StopAnimation();
        return;
    }
    // No player to aim at: nothing to do.
    eng::Entity* t = target.get();
    if (!t) return;
    const eng::Vec3 aim = t->transform().position();
    if (mainCanvas) canvasFacing_.face(*mainCanvas, aim, false);
    playerPos = aim - transform().position();
    isInRange = playerPos.lengthSquared() < maxRange;
    inSight = false;  // looked for only while in range
    if (!isInRange) {
        StopAnimation();
        return;
    }
    if (dead) return;
    // Walls stop the bullets; a gunman who cannot see the player does not waste them on the wall.
    eng::Transform& muzzle = bulletSpawnLocation ? bulletSpawnLocation->transform() : transform();
    const eng::Vec3 from = muzzle.position();
    const eng::Vec3 meets{aim.x, std::clamp(from.y, aim.y + kBodyLow, aim.y + kBodyHigh), aim.z};
    inSight = gunSight_.ask(world(), t, from, meets, &entity());
    if (!inSight) {
        StopAnimation();
        return;
    }
    facing_.face(entity(), aim, lockToYaxis);

    const double now = world().clock().time();
    if (now > static_cast<double>(nextFireTime) + fireRate) {
        nextFireTime = static_cast<float>(now);
        if (!bullet.empty()) {
            try {
                world().resources().instantiate(bullet.path, muzzle.position(), muzzle.rotation());
                ++shots_;
            } catch (const std::exception& e) {
                eng::logError("gunman: ", e.what());
            }
        }
        nextFireTime += fireRate;
    }
    if (now > static_cast<double>(nextFireTimeSound) + fireRateSound) {
        nextFireTimeSound = static_cast<float>(now);
        if (auto* a = audioSource_.get(); a && gunSound) a->playOnce(gunSound);
        nextFireTimeSound += fireRateSound;
    }
    if (triggerAnime) {
        triggerAnime = false;
        StartAnimation();
    }
}

// The bar floats over the gunman and the UI draws it over the scene: behind a
// building it would show through, so it is drawn only while the camera sees it.
void EnemyFireGrounded::showBarIfSeen(GameManager1* gm) {
    auto* canvas = mainCanvas ? mainCanvas->get<eng::Canvas>() : nullptr;
    if (!canvas) return;
    // The camera drawn: the player's, or an intro's own while it plays (looked
    // for only then: the search walks the whole scene).
    eng::Entity* cam = gm && !gm->introPlaying() ? gm->mainCam.get() : nullptr;
    eng::Camera* drawn = cam ? nullptr : eng::Camera::main(world());
    if (drawn) cam = &drawn->entity();
    if (!cam) return;
    const eng::Vec3 eye = cam->transform().position(), bar = mainCanvas->transform().position();
    // Behind the camera it is not drawn whatever stands between.
    if (eng::dot(bar - eye, cam->transform().forward()) <= 0) {
        canvas->setEnabled(false);
        barSight_.forget();
        return;
    }
    canvas->setEnabled(barSight_.ask(world(), cam, eye, bar, &entity()));
}

void EnemyFireGrounded::Facing::face(eng::Entity& e, eng::Vec3 aim, bool upright) {
    // The same aim from the same place gives the same turn: done once.
    if (aim == aim_ && upright == upright_ && e.parent() == parent_ && eng::chainVersion(e) == version_)
        return;
    eng::Transform& t = e.transform();
    t.lookAt(aim);
    if (upright) t.setEulerAngles({0, t.eulerAngles().y, 0});
    aim_ = aim;
    upright_ = upright;
    parent_ = e.parent();
    version_ = eng::chainVersion(e);
}

bool EnemyFireGrounded::Sight::ask(eng::World& w, const eng::Entity* looker, eng::Vec3 from, eng::Vec3 to,
                                   const eng::Entity* ignore) {
    const int64_t frame = w.clock().frameCount();
    constexpr float kMoved = 0.25f * 0.25f;
    if (looker_ == looker && frame - frame_ < kRecheckFrames && (from - from_).lengthSquared() < kMoved &&
        (to - to_).lengthSquared() < kMoved)
        return clear_;
    looker_ = looker;
    from_ = from;
    to_ = to;
    frame_ = frame;
    clear_ = game::enemies::clearOfBuildings(w, from, to, ignore);
    return clear_;
}

void EnemyFireGrounded::StartAnimation() {
    if (auto* a = anime_.get()) a->setBool("Shoot", true);
}

void EnemyFireGrounded::StopAnimation() {
    if (auto* a = anime_.get()) a->setBool("Shoot", false);
    triggerAnime = true;
}

void EnemyFireGrounded::ReduceEnemyHealth(float damage) {
    enemyHealth -= damage;
    if (healthSlider) healthSlider->setValue(enemyHealth);
    // Later hits still lower the health and the bar, but dead lets the steps below run only once.
    // Exactly 0 is death: 100 falls to ten hits of 10.
    if (enemyHealth > 0 || dead) return;
    dead = true;
    if (auto* a = anime_.get()) a->setTrigger("Dead");
    if (mainCanvas) mainCanvas->setActive(false);
    // Shots pass through the body from now on.
    if (auto* c = entity().get<eng::CapsuleCollider>())
        c->setEnabled(false);
    else if (auto* b = entity().get<eng::BoxCollider>())
        b->setEnabled(false);
    // The objective counts its children: the gunman stops counting at once.
    entity().setParent(nullptr);
    // Has to follow the detaching above, or the count would still include this gunman.
    if (GameManager1* gm = GameManager1::instance.get()) gm->updateSubObjective();
    if (useBlastOnDeath && !blast.empty()) {
        try {
            world().remove(
                world().resources().instantiate(blast.path, transform().position(), transform().rotation()),
                2);
        } catch (const std::exception& e) {
            eng::logError("gunman: ", e.what());
        }
    }
    // Until the delay is over the component still runs, but onFrame gets no further than its dead
    // test.
    world().remove(&entity(), destroyEnemyAfterDeathIn);
}

void EnemyFireGrounded::describe(eng::Describe<EnemyFireGrounded>& d) {
    d.field("bullet", &EnemyFireGrounded::bullet);
    d.field("bulletSpawnLocation", &EnemyFireGrounded::bulletSpawnLocation);
    d.field("fireRate", &EnemyFireGrounded::fireRate);
    d.field("fireRateSound", &EnemyFireGrounded::fireRateSound);
    d.field("gunSound", &EnemyFireGrounded::gunSound);
    d.field("maxRange", &EnemyFireGrounded::maxRange);
    d.field("enemyHealth", &EnemyFireGrounded::enemyHealth);
    d.field("destroyEnemyAfterDeathIn", &EnemyFireGrounded::destroyEnemyAfterDeathIn);
    d.field("mainCanvas", &EnemyFireGrounded::mainCanvas);
    d.field("healthSlider", &EnemyFireGrounded::healthSlider);
    d.field("blast", &EnemyFireGrounded::blast);
    d.field("useBlastOnDeath", &EnemyFireGrounded::useBlastOnDeath);
    d.field("lockToYaxis", &EnemyFireGrounded::lockToYaxis);
    d.field("nextFireTime", &EnemyFireGrounded::nextFireTime);
    d.field("nextFireTimeSound", &EnemyFireGrounded::nextFireTimeSound);
    d.field("target", &EnemyFireGrounded::target);
    d.field("playerPos", &EnemyFireGrounded::playerPos);
    d.field("isInRange", &EnemyFireGrounded::isInRange);
    d.field("dead", &EnemyFireGrounded::dead);
    d.field("triggerAnime", &EnemyFireGrounded::triggerAnime);
    d.field("inSight", &EnemyFireGrounded::inSight);
    d.property("shotsFired", &EnemyFireGrounded::shotsFired);
    d.op("ReduceEnemyHealth", &EnemyFireGrounded::ReduceEnemyHealth);
    d.op("StartAnimation", &EnemyFireGrounded::StartAnimation);
    d.op("StopAnimation", &EnemyFireGrounded::StopAnimation);
}

ENG_COMPONENT(EnemyFireGrounded)
