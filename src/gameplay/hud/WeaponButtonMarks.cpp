/*
 * Each frame, finds the weapon object that is active and colours the button at its index as drawn
 * and the other buttons as holstered.
 */
#include "gameplay/hud/WeaponButtonMarks.h"

#include "platform/scene/entity.h"

int WeaponButtonMarks::drawn() const {
    const eng::Entity* all = weapons.get();
    if (!all) return -1;
    // Only children with a matching button are looked at, so an active weapon past the last button
    // gives -1. If children 1 and 2 are both active, 1 is returned.
    for (size_t i = 0; i < buttons.size(); ++i)
        if (const eng::Entity* w = all->child(i); w && w->activeSelf()) return static_cast<int>(i);
    return -1;
}

// Late, after the frame's taps and keys have drawn or holstered.
void WeaponButtonMarks::onLateFrame() {
    const int inHand = drawn();
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (eng::Picture* picture = buttons[i].get())
            picture->color = static_cast<int>(i) == inHand ? drawnColor : holsteredColor;
    }
}

void WeaponButtonMarks::describe(eng::Describe<WeaponButtonMarks>& d) {
    d.field("buttons", &WeaponButtonMarks::buttons);
    d.field("weapons", &WeaponButtonMarks::weapons);
    d.field("drawnColor", &WeaponButtonMarks::drawnColor);
    d.field("holsteredColor", &WeaponButtonMarks::holsteredColor);
    d.property("drawn", &WeaponButtonMarks::drawn);
}

ENG_COMPONENT(WeaponButtonMarks)
