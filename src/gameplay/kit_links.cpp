/*
 * Lets mission code drive components of other kits by type, field and operation name, without
 * including their classes. The lookups rest on find, and setField, getField and call go on through
 * the component's type information. The small named helpers below wrap these with fixed names. A
 * null entity or an absent component is passed over silently, while an unknown field or operation
 * in setField or call is logged.
 */
#include "gameplay/kit_links.h"

#include "platform/log.h"
#include "platform/types.h"
#include "platform/world.h"

namespace game::links {
namespace {
// Type, field and operation names of the other kits, in one place.
constexpr std::string_view kWeaponController = "PlayerShootingControls";
constexpr std::string_view kCarController = "CarController";
constexpr std::string_view kTank = "TankController";
constexpr std::string_view kHeli = "HeliController";
constexpr std::string_view kCamera = "Camera";
constexpr std::string_view kThirdPerson = "FollowCamera";
// This one names a field of the follow camera, not a component type.
constexpr std::string_view kThirdPersonMovement = "movement";
constexpr std::string_view kVehicleCamera = "VehicleCamera";
constexpr std::string_view kFollow = "CameraSmoothFollow";
constexpr std::string_view kAudio = "AudioSource";
constexpr std::string_view kSlider = "Slider";
constexpr std::string_view kLabel = "Label";
constexpr std::string_view kMinimap = "Minimap";
constexpr std::string_view kMinimapIcon = "MinimapIcon";
constexpr std::string_view kAnimator = "Animator";
constexpr std::string_view kBody = "Body";
}  // namespace

// Accepts a null entity, and the helpers built on it inherit that, so callers can pass an unset
// reference directly.
eng::Component* find(const eng::Entity* e, std::string_view type) {
    return e ? e->getByTypeName(type) : nullptr;
}

bool carries(const eng::Entity* e, std::string_view type) {
    return find(e, type) != nullptr;
}

void setEnabled(eng::Entity* e, std::string_view type, bool on) {
    if (eng::Component* c = find(e, type)) c->setEnabled(on);
}

// Returns true only when the value was read into the field. An absent component gives a quiet
// false; an unknown field or a rejected value gives false with a warning.
bool setField(eng::Entity* e, std::string_view type, std::string_view field, const eng::Json& value) {
    eng::Component* c = find(e, type);
    if (!c) return false;
    const eng::FieldInfo* f = c->typeInfo() ? c->typeInfo()->findField(field) : nullptr;
    if (!f || !f->read) {
        eng::logWarning("mission: ", type, " on \"", e->path(), "\" has no writable field ", field);
        return false;
    }
    // The context tells the reader which world and object it works for, and names the field as
    // type and field joined, for example "Slider.maxValue".
    eng::LoadContext ctx;
    ctx.deferred = false;
    ctx.world = &e->world();
    ctx.objectPath = e->path();
    ctx.field = eng::cat(type, ".", field);
    // A value the field cannot take must not break off the mission step that set it, so the
    // exception ends here as a warning.
    try {
        f->read(*c, value, ctx);
    } catch (const std::exception& err) {
        eng::logWarning("mission: ", err.what());
        return false;
    }
    return true;
}

// An empty Json means that the entity, the component or the field was not found; nothing is
// logged.
eng::Json getField(const eng::Entity* e, std::string_view type, std::string_view field) {
    eng::Component* c = find(e, type);
    const eng::FieldInfo* f = c && c->typeInfo() ? c->typeInfo()->findField(field) : nullptr;
    return f ? f->write(*c) : eng::Json();
}

// Arguments are passed on unchecked. An operation that throws is logged and reported as false, the
// same result as a missing one.
bool call(eng::Entity* e, std::string_view type, std::string_view op, const std::vector<eng::Json>& args) {
    eng::Component* c = find(e, type);
    if (!c) return false;
    const eng::OpInfo* o = c->typeInfo() ? c->typeInfo()->findOp(op) : nullptr;
    if (!o) {
        eng::logWarning("mission: ", type, " on \"", e->path(), "\" has no operation ", op);
        return false;
    }
    try {
        o->call(*c, args);
    } catch (const std::exception& err) {
        eng::logWarning("mission: ", type, ".", op, " on \"", e->path(), "\": ", err.what());
        return false;
    }
    return true;
}

// An object is referred to by "@" and its path, so path "Cars/Red" becomes "@Cars/Red". Null
// becomes an empty Json, which setFollowTarget uses for no target.
eng::Json refTo(const eng::Entity* target) {
    return target ? eng::Json("@" + target->path()) : eng::Json();
}

bool isOnFootPlayer(const eng::Entity* e) {
    return carries(e, kWeaponController);
}
// Tanks and helicopters are excluded even if they also carry the car controller, so an entity is
// never both kinds at once.
bool isCar(const eng::Entity* e) {
    return carries(e, kCarController) && !isTankOrHeli(e);
}
bool isTankOrHeli(const eng::Entity* e) {
    return carries(e, kTank) || carries(e, kHeli);
}
bool isTank(const eng::Entity* e) {
    return carries(e, kTank);
}

void setCameraOn(eng::Entity* mainCam, bool on) {
    setEnabled(mainCam, kCamera, on);
}
void setThirdPersonCamera(eng::Entity* mainCam, bool on) {
    setEnabled(mainCam, kThirdPerson, on);
}
// Changes a field and leaves the component enabled, unlike the camera switches around it.
void setThirdPersonMovement(eng::Entity* mainCam, bool on) {
    setField(mainCam, kThirdPerson, kThirdPersonMovement, on);
}
void setVehicleCamera(eng::Entity* mainCam, bool on) {
    setEnabled(mainCam, kVehicleCamera, on);
}
void setFollowCamera(eng::Entity* mainCam, bool on) {
    setEnabled(mainCam, kFollow, on);
}
void setFollowTarget(eng::Entity* mainCam, eng::Entity* target) {
    setField(mainCam, kFollow, "target", refTo(target));
}

void setSourceOn(eng::Entity* source, bool on) {
    setEnabled(source, kAudio, on);
}
void playSource(eng::Entity* source) {
    call(source, kAudio, "Play");
}

void setSliderRange(eng::Entity* slider, float maxValue) {
    setField(slider, kSlider, "maxValue", maxValue);
}
void setSliderValue(eng::Entity* slider, float value) {
    setField(slider, kSlider, "value", value);
}
void setText(eng::Entity* label, const std::string& text) {
    setField(label, kLabel, "text", text);
}
void setMinimapTarget(eng::Entity* minimap, eng::Entity* target) {
    setField(minimap, kMinimap, "target", refTo(target));
}
void setIconColor(eng::Entity* spot, eng::Color c) {
    setField(spot, kMinimapIcon, "color", eng::FieldCodec<eng::Color>::write(c));
}

// The trigger name is copied into a string because the argument list holds Json values, not views.
void fireTrigger(eng::Entity* animated, std::string_view trigger) {
    call(animated, kAnimator, "SetTrigger", {std::string(trigger)});
}
void setAnimBool(eng::Entity* animated, std::string_view name, bool value) {
    call(animated, kAnimator, "SetBool", {std::string(name), value});
}
void setDrag(eng::Entity* body, float drag) {
    setField(body, kBody, "drag", drag);
}
// Both velocities are cleared; with only the linear one at zero the body would go on spinning.
void stopBody(eng::Entity* body) {
    setField(body, kBody, "velocity", eng::Json::array({0, 0, 0}));
    setField(body, kBody, "angularVelocity", eng::Json::array({0, 0, 0}));
}

}  // namespace game::links
