#pragma once
// Calls an operation of another folder's component by name, the way damage
// travels between the game's parts: the first component on the object whose
// registered type declares the operation.
#include <string_view>
#include <vector>

#include "platform/scene/entity.h"
#include "platform/scene/serialize.h"

namespace vehicles {

// False when no component of the object declares the operation or the call
// is refused (a log line says why).
bool callOp(eng::Entity* e, std::string_view op, const std::vector<eng::Json>& args);

// A struck collider's owner: its body's object first, then the collider's own.
bool callOnStruck(eng::Entity& colliderObject, eng::Entity& rootObject, std::string_view op, float amount);

}  // namespace vehicles
