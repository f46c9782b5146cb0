#include "gameplay/hud/ShownWith.h"

#include "gameplay/hud/UIManager.h"
#include "platform/scene/world.h"

void ShownWith::onLateFrame() {
    // Late, after the frame's hooks and delayed calls: a group hidden this frame is not drawn.
    eng::Entity* l = leader.get();
    if (!l) return;
    const bool now = l->activeSelf();
    if (seen_ && now == shown_) return;
    const bool changed = seen_;
    seen_ = true;
    shown_ = now;
    if (!changed) return;  // the scene as authored stands until the leader changes
    for (auto& f : followers)
        if (eng::Entity* e = f.get()) e->setActive(now);
}

void ShownWith::describe(eng::Describe<ShownWith>& d) {
    d.field("leader", &ShownWith::leader);
    d.field("followers", &ShownWith::followers);
}

ENG_COMPONENT(ShownWith)

void ShownInMission::onLateFrame() {
    const bool on = UIManager::missionRunning();
    for (auto& t : targets)
        if (eng::Entity* e = t.get(); e && e->activeSelf() != on) e->setActive(on);
}

void ShownInMission::describe(eng::Describe<ShownInMission>& d) {
    d.field("targets", &ShownInMission::targets);
}

ENG_COMPONENT(ShownInMission)
