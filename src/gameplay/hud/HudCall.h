#pragma once
// A HUD button's call to the director's object, found when pressed:
//   {"type": "HudCall", "call": "UIManager.BuyAmmo", "args": [1]}
// The HUD's dialogs are templates placed into the gameplay scene, and a
// template's references cannot reach the scene's objects; this can.
#include <string>
#include <vector>

#include "platform/scene/types.h"

class HudCall : public eng::Component {
  public:
    std::string call;       // "Type.Operation" of a component on the director's object
    std::vector<int> args;  // every HUD operation takes whole numbers

    // Runs the call; false (and a log line) when there is no director or no such operation.
    bool run();

    void onLoad() override { listen(); }
    void onCreate() override { listen(); }
    static void describe(eng::Describe<HudCall>& d);

  private:
    // At load, so that a HUD button first shown in play allocates nothing then.
    void listen();
    bool listening_ = false;
};
