#pragma once
// Moves one node of a model with the game's own objects: a door of a car model
// swings with the hinge the boarding turns, a rotor spins. The node's pose as the
// model authored it is kept as its rest; what is driven is applied on top of it.
#include <string>

#include "platform/animation/model_renderer.h"
#include "platform/scene/component.h"
#include "platform/scene/types.h"

class ModelNodeDriver : public eng::Component {
  public:
    eng::Ref<eng::ModelRenderer> model;
    std::string node;              // the model's node, by name
    eng::Ref<eng::Entity> follow;  // whose local rotation the node takes on; none: no following
    eng::Vec3 spin{0, 0, 0};       // degrees per second about the node's own axes

    static void describe(eng::Describe<ModelNodeDriver>& d);

  protected:
    void onLateFrame() override;

  private:
    eng::Handle<eng::Entity> bound_;
    eng::Quat rest_ = eng::Quat::identity();
    eng::Vec3 turned_{0, 0, 0};
    // What the last frame applied, to pass over frames that would apply it again.
    eng::Quat followed_ = eng::Quat::identity(), applied_{0, 0, 0, 0};
};
