/*
 * Reaches components on other objects in two ways: platform types directly through get, and types
 * of other folders by name through find, setEnabled and setField. A null object or an absent
 * component makes the setters do nothing and the kind tests answer false, so callers can pass on
 * what they have without testing it first. The helpers keep no state of their own.
 */
#include "gameplay/mission/kit_links.h"

#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/base/log.h"
#include "platform/kits/character.h"
#include "platform/kits/minimap.h"
#include "platform/kits/vehicle.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/scene/types.h"
#include "platform/scene/world.h"

namespace game::links {
namespace {
// Type, field and operation names of the other kits, in one place.
constexpr std::string_view kWeaponController = "PlayerShootingControls";
constexpr std::string_view kTank = "TankController";
constexpr std::string_view kHeli = "HeliController";
constexpr std::string_view kFollow = "CameraSmoothFollow";
}  // namespace

eng::Component* find(const eng::Entity* e, std::string_view type) {
    return e ? e->getByTypeName(type) : nullptr;
}

bool carries(const eng::Entity* e, std::string_view type) {
    return find(e, type) != nullptr;
}

void setEnabled(eng::Entity* e, std::string_view type, bool on) {
    if (eng::Component* c = find(e, type)) c->setEnabled(on);
}

// Looks the field up in the component's type table and lets the field's own reader convert the
// value. An absent component returns false silently; an unknown field or a rejected value is also
// logged.
bool setField(eng::Entity* e, std::string_view type, std::string_view field, const eng::Json& value) {
    eng::Component* c = find(e, type);
    if (!c) return false;
    const eng::FieldInfo* f = c->typeInfo() ? c->typeInfo()->findField(field) : nullptr;
    if (!f || !f->read) {
        eng::logWarning("mission: ", type, " on \"", e->path(), "\" has no writable field ", field);
        return false;
    }
    // The context tells the reader where the value belongs: the world, the object's path and a
    // name such as "CameraSmoothFollow.target".
    eng::LoadContext ctx;
    ctx.deferred = false;
    ctx.world = &e->world();
    ctx.objectPath = e->path();
    ctx.field = eng::cat(type, ".", field);
    try {
        f->read(*c, value, ctx);
    } catch (const std::exception& err) {
        eng::logWarning("mission: ", err.what());
        return false;
    }
    return true;
}

// An object at path "Level/Car" becomes "@Level/Car". Null becomes a null value, which
// setFollowTarget hands on as no target.
eng::Json refTo(const eng::Entity* target) {
    return target ? eng::Json("@" + target->path()) : eng::Json();
}

bool isOnFootPlayer(const eng::Entity* e) {
    return carries(e, kWeaponController);
}
bool isCar(const eng::Entity* e) {
    // The car controller alone does not decide it: an object that also carries a tank or
    // helicopter controller is no car, so isCar and isTankOrHeli are never both true.
    return e && e->get<eng::CarController>() && !isTankOrHeli(e);
}
bool isTankOrHeli(const eng::Entity* e) {
    return carries(e, kTank) || carries(e, kHeli);
}
bool isTank(const eng::Entity* e) {
    return carries(e, kTank);
}

void setCameraOn(eng::Entity* mainCam, bool on) {
    if (auto* c = mainCam ? mainCam->get<eng::Camera>() : nullptr) c->setEnabled(on);
}
void setThirdPersonCamera(eng::Entity* mainCam, bool on) {
    if (auto* c = mainCam ? mainCam->get<eng::FollowCamera>() : nullptr) c->setEnabled(on);
}
void setThirdPersonMovement(eng::Entity* mainCam, bool on) {
    // Changes just the movement flag; whether the controller itself is enabled stays as
    // setThirdPersonCamera left it.
    if (auto* c = mainCam ? mainCam->get<eng::FollowCamera>() : nullptr) c->cameraMovement = on;
}
void setVehicleCamera(eng::Entity* mainCam, bool on) {
    if (auto* c = mainCam ? mainCam->get<eng::VehicleCamera>() : nullptr) c->setEnabled(on);
}
void setFollowCamera(eng::Entity* mainCam, bool on) {
    setEnabled(mainCam, kFollow, on);
}
void setFollowTarget(eng::Entity* mainCam, eng::Entity* target) {
    setField(mainCam, kFollow, "target", refTo(target));
}

void setSourceOn(eng::Entity* source, bool on) {
    if (auto* a = source ? source->get<eng::AudioSource>() : nullptr) a->setEnabled(on);
}
void playSource(eng::Entity* source) {
    if (auto* a = source ? source->get<eng::AudioSource>() : nullptr) a->play();
}

void setIconColor(eng::Entity* spot, eng::Color c) {
    if (auto* icon = spot ? spot->getInChildren<eng::MinimapIcon>(true) : nullptr) icon->color = c;
}

// The animator may sit on a model below the object that moves.
void fireTrigger(eng::Entity* animated, std::string_view trigger) {
    if (auto* a = animated ? animated->getInChildren<eng::Animator>(true) : nullptr) a->setTrigger(trigger);
}
void setAnimBool(eng::Entity* animated, std::string_view name, bool value) {
    if (auto* a = animated ? animated->getInChildren<eng::Animator>(true) : nullptr) a->setBool(name, value);
}
void setDrag(eng::Entity* body, float drag) {
    if (auto* b = body ? body->get<eng::Body>() : nullptr) b->drag = drag;
}
void stopBody(eng::Entity* body) {
    if (auto* b = body ? body->get<eng::Body>() : nullptr) {
        // Both velocities are cleared, as a body with only its linear one at zero would go on
        // spinning.
        b->setVelocity({});
        b->setAngularVelocity({});
    }
}

eng::Entity& enteringObject(eng::Collider& other, std::string_view tag) {
    // The root is returned without a tag test, so callers must still check the tag on the result,
    // as the onEntered methods do.
    return other.entity().compareTag(tag) ? other.entity() : other.root();
}

}  // namespace game::links
