#include "gameplay/mission/PlayerSkin.h"

#include "core/wallet/store.h"
#include "frontend/shop_panels.h"
#include "platform/animation/model_renderer.h"
#include "platform/scene/entity.h"

ENG_COMPONENT(PlayerSkin)

namespace {
const eng::Color* pick(const std::vector<eng::Color>& tints, int id) {
    return id >= 0 && static_cast<size_t>(id) < tints.size() ? &tints[static_cast<size_t>(id)] : nullptr;
}
}  // namespace

void PlayerSkin::onStart() {
    auto* model = entity().get<eng::ModelRenderer>();
    if (!model) return;
    const front::Worn worn = front::wornSkin(game::prefs());
    const eng::Color* tint = pick(videoSkinTints, worn.video);
    if (!tint) tint = pick(skinTints, worn.coin);
    model->tint = tint ? *tint : eng::Color{1, 1, 1, 1};
}

void PlayerSkin::describe(eng::Describe<PlayerSkin>& d) {
    d.field("skinTints", &PlayerSkin::skinTints);
    d.field("videoSkinTints", &PlayerSkin::videoSkinTints);
}
