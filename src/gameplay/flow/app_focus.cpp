#include "gameplay/flow/app_focus.h"

#include "frontend/UIManager1.h"
#include "frontend/small_panels.h"
#include "gameplay/mission/GameManager1.h"
#include "platform/audio/audio.h"
#include "platform/scene/world.h"

namespace game {
namespace {
// Per world: the listener volume from before the focus went, while it is away.
struct FocusState : eng::Service {
    explicit FocusState(eng::World&) {}
    bool away = false;
    float volume = 1;
};
}  // namespace

void appFocusChanged(eng::World& world, bool focused) {
    auto& state = world.service<FocusState>();
    auto& audio = world.service<eng::Audio>();
    if (!focused) {
        if (state.away) return;
        state.away = true;
        state.volume = audio.listenerVolume();
        audio.setListenerVolume(0);
        GameManager1* gm = GameManager1::instance.get();
        UIManager1& ui = UIManager1::Instance();
        // Only play pauses; a result panel or a pause already open stays as it is.
        BasePanel* pause = ui.find("PausePanel");
        if (gm && !gm->gameOver && (!pause || pause->closing()) && GamePanel::canPause())
            ui.ShowPanel("PausePanel");
        return;
    }
    if (!state.away) return;
    state.away = false;
    audio.setListenerVolume(state.volume);
}

}  // namespace game
