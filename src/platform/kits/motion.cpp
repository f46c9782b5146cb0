/*
 * Turns each motion report into the walk and run switches of an animator, which is searched for
 * once and then remembered by handle.
 */
#include "platform/kits/motion.h"

#include "platform/scene/entity.h"

namespace eng {

Animator* MotionAnimation::animator() {
    if (auto* a = dynamic_cast<Animator*>(animator_.get())) return a;
    // The animator may sit on the character or on its model below it.
    Animator* a = entity().getInChildren<Animator>(true);
    if (!a)
        if (Entity* p = entity().parent()) a = p->get<Animator>();
    // A failed search stores an empty handle, so the next report searches again and an animator
    // added later is found.
    animator_ = Handle<Component>(a);
    return a;
}

void MotionAnimation::onCharacterMotion(const CharacterMotion& motion) {
    Animator* a = animator();
    if (!a) return;
    // In the air both switches go off. Run also needs moving, so a running report with forward at
    // 0.04 sets neither.
    const bool moving = motion.grounded && motion.forward >= walkFrom;
    if (a->hasParameter(walkParam)) a->setBool(walkParam, moving);
    if (a->hasParameter(runParam))
        a->setBool(runParam, moving && (motion.running || motion.forward >= runFrom));
}

void MotionAnimation::describe(Describe<MotionAnimation>& d) {
    d.field("walkParam", &MotionAnimation::walkParam);
    d.field("runParam", &MotionAnimation::runParam);
    d.field("walkFrom", &MotionAnimation::walkFrom);
    d.field("runFrom", &MotionAnimation::runFrom);
}

ENG_COMPONENT(MotionAnimation)

}  // namespace eng
