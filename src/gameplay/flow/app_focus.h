#pragma once
// What the game does when its window or app loses and regains the focus:
// play pauses behind the pause panel (the player resumes with its button) and
// the sound goes quiet until the focus returns.
namespace eng {
class World;
}

namespace game {

void appFocusChanged(eng::World& world, bool focused);

}  // namespace game
