#pragma once
// Shows and hides HUD groups together with another: when the leader is shown
// the followers are shown, when it is hidden they are hidden. Only the leader's
// changes count, so a follower hidden on its own (the weapons on a death) stays
// hidden until the leader next changes.
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/types.h"

class ShownWith : public eng::Component {
  public:
    eng::Ref<eng::Entity> leader;
    std::vector<eng::Ref<eng::Entity>> followers;

    void onLateFrame() override;
    static void describe(eng::Describe<ShownWith>& d);

  private:
    bool seen_ = false, shown_ = false;
};

// Shows its targets only while a mission runs (its countdown counting): the
// +Time and +Health buttons have nothing to give outside one.
class ShownInMission : public eng::Component {
  public:
    std::vector<eng::Ref<eng::Entity>> targets;

    void onLateFrame() override;
    static void describe(eng::Describe<ShownInMission>& d);
};
