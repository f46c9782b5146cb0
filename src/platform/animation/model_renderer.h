#pragma once
// A model placed on an object: its node hierarchy becomes child objects (so
// game code finds "DoorLeft" or "Turret" by name and animators pose them),
// and what the renderer draws is read from those objects each frame.
#include <string>
#include <vector>

#include "platform/animation/animation.h"
#include "platform/models/model.h"
#include "platform/scene/component.h"
#include "platform/scene/types.h"

namespace eng {

class ModelRenderer : public Component {
  public:
    ModelRef model;
    std::string clip;  // a clip of the model looped from the start; empty: none
    float clipSpeed = 1;
    Color tint{1, 1, 1, 1};  // multiplies every material's colour

    bool visible() const { return activeAndEnabled(); }
    // Another model in its place at once, its nodes built afresh (a figure swapped before play starts).
    void setModel(ModelRef m);
    // The object made for a node; null before the model is built or for an unknown name.
    Entity* node(std::string_view name) const;
    Entity* nodeAt(size_t index) const;
    // World-space joint matrices of a skin (the joint's world transform after its
    // inverse bind matrix), from the objects' poses as they stand now.
    std::vector<Mat4> jointMatrices(size_t skin) const;

    void onLoad() override;
    void onCreate() override;
    void onFrame() override;
    static void describe(Describe<ModelRenderer>& d);

  private:
    void build();
    std::vector<Handle<Entity>> nodes_;
    const ModelData* builtFor_ = nullptr;
    AnimationClipRef playing_;
    double clipTime_ = 0;
};

}  // namespace eng
