#pragma once
// What mission play asks of components on other objects: the main camera's
// camera, controllers and music, sounds, animators, minimap icons, bodies,
// the vehicles and the weapon controller. Components of other game folders
// are reached by their registered type names and their field and operation
// tables, so this folder depends on none of their headers; a missing piece
// of content only costs a log line.
#include <string_view>

#include "platform/base/math.h"
#include "platform/scene/entity.h"
#include "platform/scene/serialize.h"

namespace game::links {

eng::Component* find(const eng::Entity* e, std::string_view type);
bool carries(const eng::Entity* e, std::string_view type);
void setEnabled(eng::Entity* e, std::string_view type, bool on);
// False (and a log line) when the component or the field is missing or the value does not fit.
bool setField(eng::Entity* e, std::string_view type, std::string_view field, const eng::Json& value);
// A reference value for setField: "@Path" of the object, or null.
eng::Json refTo(const eng::Entity* target);

// What entered a trigger, for a tag test: the collider's own object when it
// carries the tag, else the object of the body it belongs to.
eng::Entity& enteringObject(eng::Collider& other, std::string_view tag);

// The kinds of thing the player can control.
bool isOnFootPlayer(const eng::Entity* e);
bool isCar(const eng::Entity* e);
bool isTankOrHeli(const eng::Entity* e);
bool isTank(const eng::Entity* e);

// The main camera object and its controllers.
void setCameraOn(eng::Entity* mainCam, bool on);
void setThirdPersonCamera(eng::Entity* mainCam, bool on);
void setThirdPersonMovement(eng::Entity* mainCam, bool on);
void setVehicleCamera(eng::Entity* mainCam, bool on);
void setFollowCamera(eng::Entity* mainCam, bool on);
void setFollowTarget(eng::Entity* mainCam, eng::Entity* target);

// Sounds: an object's audio source.
void setSourceOn(eng::Entity* source, bool on);
void playSource(eng::Entity* source);

// The minimap icon on a spot (or below it).
void setIconColor(eng::Entity* spot, eng::Color c);

// Animators and bodies.
void fireTrigger(eng::Entity* animated, std::string_view trigger);
void setAnimBool(eng::Entity* animated, std::string_view name, bool value);
void setDrag(eng::Entity* body, float drag);
void stopBody(eng::Entity* body);

}  // namespace game::links
