/*
 * Finds the model's node by name once it exists, remembers its rotation as the rest, and then
 * rewrites its local rotation each late frame from that rest.
 */
#include "vehicles/ModelNodeDriver.h"

#include <cmath>

#include "platform/scene/world.h"

void ModelNodeDriver::onLateFrame() {
    eng::Entity* n = bound_.get();
    if (!n) {
        eng::ModelRenderer* mr = model.get();
        n = mr ? mr->node(node) : nullptr;
        if (!n) return;  // the model builds its nodes on its first frame
        bound_ = n;
        rest_ = n->transform().localRotation();
    }
    turned_ += spin * static_cast<float>(world().clock().dt());
    // Wrapping keeps the angles small, so float precision holds over long play: 350 plus 20
    // becomes 10.
    for (float* a : {&turned_.x, &turned_.y, &turned_.z})
        *a = std::fmod(*a, 360.0f);
    // Starting from the rest each time keeps turns from piling up; the spin comes last, so it acts
    // about the already turned axes.
    eng::Quat q = rest_;
    if (eng::Entity* f = follow.get()) q = q * f->transform().localRotation();
    n->transform().setLocalRotation(q * eng::Quat::euler(turned_));
}

void ModelNodeDriver::describe(eng::Describe<ModelNodeDriver>& d) {
    d.field("model", &ModelNodeDriver::model);
    d.field("node", &ModelNodeDriver::node);
    d.field("follow", &ModelNodeDriver::follow);
    d.field("spin", &ModelNodeDriver::spin);
}

ENG_COMPONENT(ModelNodeDriver)
