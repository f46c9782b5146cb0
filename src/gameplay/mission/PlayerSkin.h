#pragma once
// Dresses the player in the skin bought and put on in the front end's shops:
// each skin is a figure of its own, a video skin's worn over a coin skin's.
// Chosen when the city is made, before anything starts on the figure's nodes;
// the skins change only in the menu.
#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/types.h"

class PlayerSkin : public eng::Component {
  public:
    std::vector<std::string> skinModels;       // by coin-skin id
    std::vector<std::string> videoSkinModels;  // by video-skin id

    void onCreate() override;
    static void describe(eng::Describe<PlayerSkin>& d);
};
