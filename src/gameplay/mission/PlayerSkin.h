#pragma once
// Dresses the player in the skin bought and put on in the front end's shops:
// each skin is a colour over the player's model, a video skin's over a coin
// skin's. Read when the city starts; the skins change only in the menu.
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/types.h"

class PlayerSkin : public eng::Component {
  public:
    std::vector<eng::Color> skinTints;       // by coin-skin id
    std::vector<eng::Color> videoSkinTints;  // by video-skin id

    void onStart() override;
    static void describe(eng::Describe<PlayerSkin>& d);
};
