/*
 * ShakeCamera only sets strength and time, replacing a shake under way; onFrame then moves the
 * object by a random step per frame until the timer falls below zero.
 */
#include "combat/ShakeObject.h"

#include "platform/scene/world.h"

void ShakeObject::ShakeCamera(float shakePower, float shakeDuration) {
    shakeAmount = shakePower;
    shakeTimer = shakeDuration;
}

// An xorshift step; the state must never be zero, or it stays zero. The top 24 bits over 2^24 give
// [0, 1).
float ShakeObject::random01() {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return static_cast<float>(rng_ >> 8) / static_cast<float>(1u << 24);
}

void ShakeObject::onFrame() {
    // A timer of exactly 0 still shakes once.
    if (shakeTimer < 0) return;
    eng::Vec2 p;
    do {
        p = {random01() * 2 - 1, random01() * 2 - 1};
    } while (p.x * p.x + p.y * p.y > 1);
    eng::Vec3 pos = transform().position();
    pos.x += p.x * shakeAmount;
    pos.y += p.y * shakeAmount;
    transform().setPosition(pos);
    shakeTimer -= static_cast<float>(world().clock().dt());
}

void ShakeObject::describe(eng::Describe<ShakeObject>& d) {
    d.field("shakeTimer", &ShakeObject::shakeTimer);
    d.field("shakeAmount", &ShakeObject::shakeAmount);
    d.op("ShakeCamera", &ShakeObject::ShakeCamera);
}

ENG_COMPONENT(ShakeObject)
