#pragma once
// Lights the weapon button of the weapon in the player's hand, so a touch
// player sees what a tap on the column will do: with a weapon in hand any
// button holsters it, with none a button draws its own.
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/component.h"
#include "platform/scene/types.h"
#include "platform/ui/ui.h"

class WeaponButtonMarks : public eng::Component {
  public:
    eng::Ref<eng::Entity> weapons;                // holds the player's weapon objects, by index
    std::vector<eng::Ref<eng::Picture>> buttons;  // the HUD's weapon buttons, same order
    eng::Color drawnColor{0.85f, 0.55f, 0.1f, 1};
    eng::Color holsteredColor{0.31f, 0.31f, 0.31f, 1};

    // The index of the weapon in hand, -1 when none is.
    int drawn() const;

    void onLateFrame() override;
    static void describe(eng::Describe<WeaponButtonMarks>& d);
};
