/*
 * Looks up the worn skin ids in the authored path lists once, at creation, and swaps the
 * renderer's model; without a usable path the authored figure stays.
 */
#include "gameplay/mission/PlayerSkin.h"

#include "core/wallet/store.h"
#include "frontend/shop_panels.h"
#include "platform/animation/model_renderer.h"
#include "platform/base/log.h"
#include "platform/models/model.h"
#include "platform/scene/content.h"
#include "platform/scene/entity.h"
#include "platform/scene/world.h"

ENG_COMPONENT(PlayerSkin)

namespace {
// Null outside the list: with three models, -1 and 3 both give null.
const std::string* pick(const std::vector<std::string>& models, int id) {
    return id >= 0 && static_cast<size_t>(id) < models.size() ? &models[static_cast<size_t>(id)] : nullptr;
}
}  // namespace

void PlayerSkin::onCreate() {
    auto* figure = entity().get<eng::ModelRenderer>();
    if (!figure) return;
    const front::Worn worn = front::wornSkin(game::prefs());
    const std::string* path = pick(videoSkinModels, worn.video);
    // An empty video path still counts as found, so it keeps the authored figure instead of
    // falling back to the coin skin.
    if (!path) path = pick(skinModels, worn.coin);
    if (!path || path->empty() || (figure->model && figure->model->path == *path)) return;
    auto& models = world().service<eng::Models>();
    if (!models.exists(*path)) {
        eng::logError("player: no skin model \"", *path, "\"; the player keeps the figure authored");
        return;
    }
    // An existing file can still be unreadable; caught here, that costs only a log line.
    try {
        figure->setModel(models.load(*path));
    } catch (const eng::ContentError& e) {
        eng::logError("player: the skin model \"", *path, "\" cannot be read: ", e.what());
    }
}

void PlayerSkin::describe(eng::Describe<PlayerSkin>& d) {
    d.field("skinModels", &PlayerSkin::skinModels);
    d.field("videoSkinModels", &PlayerSkin::videoSkinModels);
}
