/*
 * Counts a car's health down and, on the blow that empties it, runs the destruction in one call,
 * from the blast to the delayed removal. A ContentError from the blast or wreck template is logged
 * and the remaining steps still run, so the objective check is reached either way.
 */
#include "vehicles/CarDamage.h"

#include "gameplay/mission/GameManager1.h"
#include "platform/animation/animation.h"
#include "platform/base/log.h"
#include "platform/physics/physics.h"
#include "platform/scene/content.h"
#include "platform/scene/world.h"

void CarDamage::ReduceCarHealth(float damage) {
    health -= damage;
    // Health 10 hit for 15 gives -5 and goes on; a further blow finds dead set and stops here.
    if (health > 0 || dead) return;
    dead = true;
    eng::Transform& t = transform();
    if (!blast.empty()) {
        try {
            eng::Entity* fx = world().resources().instantiate(blast.path, t.position(), t.rotation());
            world().remove(fx, 2);
        } catch (const eng::ContentError& e) {
            eng::logError("vehicles: the car's explosion could not be made: ", e.what());
        }
    }
    if (useAnimation) {
        eng::Entity* wreck = entity().child(0);
        if (auto* clip = wreck ? wreck->get<eng::ClipPlayer>() : nullptr) clip->play();
    }
    if (auto* box = entity().get<eng::BoxCollider>()) box->setEnabled(false);
    // Without its collider the body would drop through the road: it stays where it blew up.
    if (auto* body = entity().get<eng::Body>()) {
        body->setVelocity({});
        body->setAngularVelocity({});
        body->kinematic = true;
    }
    leaveWreck();
    // Detached before the objective is re-checked, so by then the car is no longer among its
    // group's children.
    entity().setParent(nullptr, true);
    if (GameManager1* gm = GameManager1::instance.get()) gm->updateSubObjective();
    world().remove(&entity(), 3);
}

void CarDamage::leaveWreck() {
    if (wreck.empty()) return;
    eng::Transform& t = transform();
    // The fallback when the ray finds nothing. It starts 1.5 above this point and reaches 20, so
    // it finds ground down to 18.5 below.
    eng::Vec3 at = t.position();
    eng::QueryFilter filter;
    filter.ignore = &entity();
    // On the ground under the car, however high the blast found it.
    if (auto hit =
            world().service<eng::Physics>().castRay(at + eng::Vec3{0, 1.5f, 0}, {0, -1, 0}, 20, filter))
        at = hit->point;
    try {
        eng::Entity* left = world().resources().instantiate(wreck.path, at, t.rotation());
        if (wreckLifetime > 0) world().remove(left, wreckLifetime);
        // Hidden only once the wreck exists: if making it throws, the car's own model stays
        // visible until the car is removed.
        if (eng::Entity* model = entity().child(0)) model->setActive(false);
    } catch (const eng::ContentError& e) {
        eng::logError("vehicles: the car's wreck could not be made: ", e.what());
    }
}

void CarDamage::describe(eng::Describe<CarDamage>& d) {
    d.field("health", &CarDamage::health);
    d.field("blast", &CarDamage::blast);
    d.field("useAnimation", &CarDamage::useAnimation);
    d.field("wreck", &CarDamage::wreck);
    d.field("wreckLifetime", &CarDamage::wreckLifetime);
    d.field("dead", &CarDamage::dead);
    d.op("ReduceCarHealth", &CarDamage::ReduceCarHealth);
}

ENG_COMPONENT(CarDamage)
