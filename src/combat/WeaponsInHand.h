#pragma once
// The player's weapons ride at a fixed place by the chest, where aiming wants them. When the
// player falls dead they go into the right hand, so they fall with the body instead of being
// left hanging in the air; without such a bone they are put away.
#include <string>

#include "platform/scene/component.h"
#include "platform/scene/types.h"

class WeaponsInHand : public eng::Component {
  public:
    eng::Ref<eng::Entity> weapons;  // what holds the weapons, on the player
    std::string hand = "HandR";     // the bone of the player's model they go to
    bool inHand = false;

    static void describe(eng::Describe<WeaponsInHand>& d);

  protected:
    void onFrame() override;
};
