#pragma once
// A plain target of an objective (a crate, a gate): destroyed by a scripted
// event or the console, it leaves its objective and asks the director to
// re-check, the way a gunman or a car does when it dies.
#include "platform/scene/component.h"
#include "platform/scene/types.h"

class MissionTarget : public eng::Component {
  public:
    void Destroy();
    static void describe(eng::Describe<MissionTarget>& d);
};
