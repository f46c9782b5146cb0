/*
 * Finds a named operation among an object's components and calls it, reporting whether the call
 * went through.
 */
#include "vehicles/op_call.h"

#include "platform/base/log.h"
#include "platform/scene/types.h"

namespace vehicles {

bool callOp(eng::Entity* e, std::string_view op, const std::vector<eng::Json>& args) {
    if (!e) return false;
    for (auto& c : e->components()) {
        const eng::TypeInfo* type = c->typeInfo();
        const eng::OpInfo* info = type ? type->findOp(op) : nullptr;
        // A component with the wrong argument count is passed over and the search goes on.
        if (!info || info->arity != args.size()) continue;
        try {
            info->call(*c, args);
        } catch (const std::exception& err) {
            eng::logWarning("vehicles: ", type->name, ".", op, " on \"", e->path(),
                            "\" refused: ", err.what());
            // A call that throws ends the search; later components are not tried.
            return false;
        }
        return true;
    }
    return false;
}

bool callOnStruck(eng::Entity& colliderObject, eng::Entity& rootObject, std::string_view op, float amount) {
    if (callOp(&rootObject, op, {eng::Json(amount)})) return true;
    // When both are one object it is not tried twice.
    return &colliderObject != &rootObject && callOp(&colliderObject, op, {eng::Json(amount)});
}

}  // namespace vehicles
