/*
 * Turns a model's node list into child objects and plays one looped clip on them. build() creates
 * or reuses an object per node and keeps its handle under the node's index; onFrame() writes the
 * clip's tracks into transforms, and jointMatrices() reads transforms back for skinning. builtFor_
 * records which model the handles belong to, so a changed model is noticed and built before the
 * next pose is applied.
 */
#include "platform/animation/model_renderer.h"

#include "platform/base/log.h"
#include "platform/scene/entity.h"
#include "platform/scene/world.h"

namespace eng {

void ModelRenderer::onLoad() {
    build();
}

void ModelRenderer::onCreate() {
    // Built at load unless made in code since.
    if (builtFor_ != model.get() || nodes_.empty()) build();
}

void ModelRenderer::build() {
    builtFor_ = model.get();
    nodes_.clear();
    playing_.reset();
    clipTime_ = 0;
    if (!model) return;
    nodes_.resize(model->nodes.size());
    // Parents before children; a child named in the content already (to carry
    // a collider, say) is reused and posed instead of doubled.
    std::vector<std::pair<int, Entity*>> todo;
    for (int r : model->roots)
        todo.emplace_back(r, &entity());
    while (!todo.empty()) {
        auto [n, parent] = todo.back();
        todo.pop_back();
        const ModelNode& mn = model->nodes[static_cast<size_t>(n)];
        Entity* e = parent->findChild(mn.name);
        if (!e) e = world().create(mn.name, parent);
        e->transform().setLocalPosition(mn.position);
        e->transform().setLocalRotation(mn.rotation);
        e->transform().setLocalScale(mn.scale);
        nodes_[static_cast<size_t>(n)] = Handle<Entity>(e);
        // The list is a stack, so children go on in reverse and come off in the model's order: for
        // children 4 and 5, 5 is pushed first and 4 is handled first.
        for (auto it = mn.children.rbegin(); it != mn.children.rend(); ++it)
            todo.emplace_back(*it, e);
    }
    if (!clip.empty()) {
        if (!model->findClip(clip)) {
            logWarning("\"", entity().path(), "\": the model \"", model->path, "\" has no clip \"", clip,
                       "\"");
            // The nodes are already built here; leaving playing_ null makes onFrame() keep them in
            // the model's own pose.
            return;
        }
        playing_ = world().service<Animations>().loadClip(model->path + "#" + clip);
    }
}

Entity* ModelRenderer::node(std::string_view name) const {
    if (!model) return nullptr;
    int i = model->findNode(name);
    return i < 0 ? nullptr : nodeAt(static_cast<size_t>(i));
}

Entity* ModelRenderer::nodeAt(size_t index) const {
    return index < nodes_.size() ? nodes_[index].get() : nullptr;
}

std::vector<Mat4> ModelRenderer::jointMatrices(size_t skin) const {
    std::vector<Mat4> out;
    // Joint numbers index nodes_, which still describes the old model if the field was changed and
    // build() has not run yet.
    if (!model || skin >= model->skins.size() || builtFor_ != model.get()) return out;
    const ModelSkin& s = model->skins[skin];
    out.reserve(s.joints.size());
    for (size_t j = 0; j < s.joints.size(); ++j) {
        Entity* e = nodeAt(static_cast<size_t>(s.joints[j]));
        // A joint whose object is gone still gets an entry, so the matrices stay in step with the
        // skin's joint numbers.
        Mat4 world = e ? e->transform().localToWorld() : Mat4{};
        out.push_back(world * s.inverseBind[j]);
    }
    return out;
}

void ModelRenderer::setModel(ModelRef m) {
    model = std::move(m);
    if (builtFor_ != model.get()) build();
}

void ModelRenderer::onFrame() {
    if (builtFor_ != model.get()) build();
    if (!playing_) return;
    clipTime_ += world().clock().dt() * clipSpeed;
    // clipTime_ itself runs on unwrapped; only the time used for sampling is folded.
    double at = playing_->wrap(clipTime_);
    for (const AnimationTrack& t : playing_->tracks) {
        Entity* target = entity().find(t.path);
        if (!target) continue;
        Transform& tr = target->transform();
        if (t.property == TrackProperty::Position) tr.setLocalPosition(t.vectorAt(at));
        if (t.property == TrackProperty::Rotation) tr.setLocalRotation(t.rotationAt(at));
        if (t.property == TrackProperty::Scale) tr.setLocalScale(t.vectorAt(at));
    }
}

void ModelRenderer::describe(Describe<ModelRenderer>& d) {
    d.field("model", &ModelRenderer::model);
    d.field("clip", &ModelRenderer::clip);
    d.field("clipSpeed", &ModelRenderer::clipSpeed);
    d.field("tint", &ModelRenderer::tint);
}

ENG_COMPONENT(ModelRenderer)

}  // namespace eng
