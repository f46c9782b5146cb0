#include <cmath>

#include "combat/PlayerShootingControls.h"
#include "enemies/EnemyFireGrounded.h"
#include "gameplay/mission/GameManager1.h"
#include "platform/scene/world.h"
#include "platform/storage/prefs.h"
#include "shell/autoplay/steps.h"

namespace bot {
namespace {

// Draws the rifle, faces each gunman of the objective in turn and fires
// until it falls; done when the director moves past the objective.
class ClearGunmen : public Step {
  public:
    explicit ClearGunmen(int objective) : objective_(objective) {}
    std::string name() const override {
        return "clear the gunmen of objective " + std::to_string(objective_);
    }
    Status tick(Context& ctx, PlayerControl& c) override {
        GameManager1* gm = ctx.director;
        if (gm->currentObjective != objective_) return Status::Done;
        auto* shooter = ctx.player->get<PlayerShootingControls>();
        if (!shooter) return Status::Failed;
        const auto& weapons = shooter->weapons;
        eng::Entity* rifle = weapons.empty() ? nullptr : weapons[PlayerShootingControls::kRifle].get();
        if (!shown(rifle)) {
            // One press, then a look again a few frames later.
            if (drawWait_-- <= 0) {
                c.drawWeapon = PlayerShootingControls::kRifle;
                drawWait_ = 10;
            }
            return Status::Running;
        }
        eng::Entity* obj = gm->runningObjective();
        EnemyFireGrounded* target = nullptr;
        float best = 1e30f;
        eng::Vec3 me = ctx.player->transform().position();
        for (auto* g : obj ? obj->getAllInChildren<EnemyFireGrounded>() : std::vector<EnemyFireGrounded*>{}) {
            if (g->dead) continue;
            float d = (g->transform().position() - me).lengthSquared();
            if (d < best) best = d, target = g;
        }
        if (!target) return Status::Running;  // the director re-checks a second after the last one
        eng::Vec3 chest = target->transform().position() + eng::Vec3{0, 1.4f, 0};
        c.fire = ctx.aimAt(chest, c, 1.0f);
        if (target != last_ || target->enemyHealth < lastHealth_) firing_ = 0;
        last_ = target;
        lastHealth_ = target->enemyHealth;
        // Without rounds there is nothing to find out: the mission is lost as a player would lose it.
        const bool rounds = ctx.world.prefs().getInt(PlayerShootingControls::ammoKey(0)) > 0;
        if (c.fire && rounds && ++firing_ > 600) {
            ctx.note = "10 s of fire at \"" + target->entity().path() + "\" hit nothing (no line of fire)";
            return Status::Failed;
        }
        return Status::Running;
    }

  private:
    int objective_;
    int drawWait_ = 0;
    const EnemyFireGrounded* last_ = nullptr;  // compared, never followed
    float lastHealth_ = 0;
    int firing_ = 0;
};

}  // namespace

std::unique_ptr<Step> planOnFoot(Context&, eng::Entity& objective, int index) {
    if (!objective.getAllInChildren<EnemyFireGrounded>(true).empty())
        return std::make_unique<ClearGunmen>(index);
    return nullptr;
}

}  // namespace bot
