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
        applied_ = {0, 0, 0, 0};
    }
    eng::Entity* f = follow.get();
    const eng::Quat followed = f ? f->transform().localRotation() : eng::Quat::identity();
    // A shut door on a parked car: nothing to turn, so no pose to build each frame.
    if (spin == eng::Vec3{0, 0, 0} && followed == followed_ && n->transform().localRotation() == applied_)
        return;
    turned_ += spin * static_cast<float>(world().clock().dt());
    for (float* a : {&turned_.x, &turned_.y, &turned_.z})
        *a = std::fmod(*a, 360.0f);
    eng::Quat q = rest_;
    if (f) q = q * followed;
    n->transform().setLocalRotation(q * eng::Quat::euler(turned_));
    followed_ = followed;
    applied_ = n->transform().localRotation();
}

void ModelNodeDriver::describe(eng::Describe<ModelNodeDriver>& d) {
    d.field("model", &ModelNodeDriver::model);
    d.field("node", &ModelNodeDriver::node);
    d.field("follow", &ModelNodeDriver::follow);
    d.field("spin", &ModelNodeDriver::spin);
}

ENG_COMPONENT(ModelNodeDriver)
