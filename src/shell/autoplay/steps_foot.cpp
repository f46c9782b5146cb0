#include <cmath>

#include "combat/PlayerShootingControls.h"
#include "enemies/EnemyFireGrounded.h"
#include "gameplay/mission/GameManager1.h"
#include "gameplay/mission/LevelStats.h"
#include "platform/kits/navigation.h"
#include "platform/physics/physics.h"
#include "platform/scene/world.h"
#include "platform/storage/prefs.h"
#include "shell/autoplay/steps.h"
#include "vehicles/CarDamage.h"

namespace bot {
namespace {

constexpr float kChest = 1.2f;               // above a gunman's feet: the middle of his capsule
constexpr float kCarMiddle = 0.6f;           // above a car's position: the middle of its body
constexpr float kFarShot = 70;               // beyond this a hand's aim misses more than it hits
constexpr eng::LayerMask kShotLayers = 513;  // what the player's shots meet: the world and the enemies
constexpr float kPlayerHeight = 1.8f;
constexpr int kDodgeFrames = 50;    // one way, then back
constexpr float kDodgeLook = 1.2f;  // how far ahead a dodge checks for a wall or an edge
constexpr float kGroup = 8;         // gunmen this near one another are a group: one for a rocket
constexpr float kClose = 15;        // near enough for the machine gun's spray
constexpr float kHitShare = 0.7f;   // of the rounds fired by hand, those that hit
constexpr int kRifle = PlayerShootingControls::kRifle, kLauncher = PlayerShootingControls::kLauncher,
              kMachineGun = PlayerShootingControls::kMachineGun;

// A gunman or a parked car of the objective, still standing.
struct Target {
    eng::Entity* entity = nullptr;
    EnemyFireGrounded* gunman = nullptr;
    CarDamage* car = nullptr;
    float health() const { return gunman ? gunman->enemyHealth : car ? car->health : 0; }
    eng::Vec3 aim() const {
        return entity->transform().position() + eng::Vec3{0, gunman ? kChest : kCarMiddle, 0};
    }
};

bool within(const eng::Entity* e, const eng::Entity* root) {
    for (; e; e = e->parent())
        if (e == root) return true;
    return false;
}

// The guards first: a car shoots nobody.
std::vector<Target> standing(eng::Entity& objective) {
    std::vector<Target> gunmen, cars;
    for (auto& child : objective.children()) {
        Target t;
        t.entity = child.get();
        if ((t.gunman = child->get<EnemyFireGrounded>()) && !t.gunman->dead)
            gunmen.push_back(t);
        else if ((t.car = child->get<CarDamage>()) && !t.car->dead)
            cars.push_back(t);
    }
    return gunmen.empty() ? cars : gunmen;
}

// Walks out to each gunman of the objective (and then to each car), stops where
// a shot from the camera reaches it, faces it and fires until it falls; done when
// the director moves past the objective.
class FightOnFoot : public Step {
  public:
    explicit FightOnFoot(int objective) : objective_(objective) {}
    std::string name() const override {
        return "clear the targets of objective " + std::to_string(objective_);
    }
    Status tick(Context& ctx, PlayerControl& c) override {
        GameManager1* gm = ctx.director;
        if (gm->currentObjective != objective_) return Status::Done;
        ++frame_;
        auto* shooter = ctx.player->get<PlayerShootingControls>();
        if (!shooter) return Status::Failed;
        eng::Entity* obj = gm->runningObjective();
        std::vector<Target> targets = obj ? standing(*obj) : std::vector<Target>{};
        if (targets.empty()) return Status::Running;  // the director re-checks a second after the last one
        Target t = choose(ctx, targets);
        const bool clear = lineOfFire(ctx, t);
        const float dist = (t.aim() - ctx.player->transform().position()).length();
        if (weapon_ < 0 || roundsFor(ctx, weapon_) <= 0) weapon_ = pickWeapon(ctx, t, targets, dist);
        if (!weaponInHand(ctx, c, weapon_, drawWait_)) return Status::Running;
        if (clear && dist < kFarShot) return shoot(ctx, c, t);
        sinceShot_ = 0;
        return approach(ctx, c, t);
    }

  private:
    Target choose(Context& ctx, const std::vector<Target>& targets) {
        for (const Target& t : targets)
            if (t.entity == current_) return t;
        // The nearest first: the others stay out of range the longest.
        const eng::Vec3 me = ctx.player->transform().position();
        const Target* best = &targets.front();
        for (const Target& t : targets)
            if ((t.aim() - me).lengthSquared() < (best->aim() - me).lengthSquared()) best = &t;
        current_ = best->entity;
        weapon_ = -1;
        route_.clear();
        replans_ = 0;
        firing_ = 0;
        lastHealth_ = best->health();
        return *best;
    }

    // The weapon a player would take to a target: the launcher where gunmen
    // stand together, or where the bullets left would not fell all that is
    // left of the mission; the machine gun up close; the rifle otherwise; never
    // one without rounds.
    int pickWeapon(Context& ctx, const Target& t, const std::vector<Target>& targets, float dist) const {
        const int rockets = roundsFor(ctx, kLauncher), rifle = roundsFor(ctx, kRifle),
                  spray = roundsFor(ctx, kMachineGun);
        int group = 0;
        for (const Target& o : targets)
            if (o.entity != t.entity && o.gunman && (o.aim() - t.aim()).length() < kGroup) ++group;
        const float bullets = kHitShare * (static_cast<float>(rifle) * damageOf(ctx, kRifle) +
                                           static_cast<float>(spray) * damageOf(ctx, kMachineGun));
        if (rockets > 0 && (group > 0 || healthLeft(ctx) > bullets)) return kLauncher;
        if (spray > 0 && dist < kClose) return kMachineGun;
        return firstWithRounds(ctx, {kRifle, kMachineGun, kLauncher});
    }

    // What the gunmen and cars of this objective and the ones after it still hold.
    float healthLeft(Context& ctx) const {
        float sum = 0;
        const eng::Entity* levels = ctx.director->Levels.get();
        const eng::Entity* root = levels ? levels->child(static_cast<size_t>(ctx.mission)) : nullptr;
        const LevelStats* stats = root ? root->get<LevelStats>() : nullptr;
        if (!stats) return sum;
        for (size_t i = static_cast<size_t>(std::max(objective_, 0)); i < stats->levelObjectives.size();
             ++i) {
            eng::Entity* o = stats->levelObjectives[i].get();
            for (auto* g :
                 o ? o->getAllInChildren<EnemyFireGrounded>(true) : std::vector<EnemyFireGrounded*>{})
                if (!g->dead) sum += std::max(g->enemyHealth, 0.0f);
            for (auto* d : o ? o->getAllInChildren<CarDamage>(true) : std::vector<CarDamage*>{})
                if (!d->dead) sum += std::max(d->health, 0.0f);
        }
        return sum;
    }

    // True when a shot from the camera toward the target meets it first.
    bool lineOfFire(Context& ctx, const Target& t) const {
        eng::Entity* cam = camera(ctx);
        if (!cam) return false;
        auto hit =
            ctx.world.service<eng::Physics>().castLine(cam->transform().position(), t.aim(), kShotLayers);
        return hit && within(&hit->entity(), t.entity);
    }

    Status shoot(Context& ctx, PlayerControl& c, const Target& t) {
        const float dist = (t.aim() - camera(ctx)->transform().position()).length();
        // Fire once the cross is well on the body (a third of its width off at most),
        // and keep firing while it stays on it.
        const float tolerance = std::max(std::atan2(0.12f, dist) * kDegrees, 0.05f);
        c.fire = ctx.aimAt(t.aim(), c, sinceShot_ > 0 ? 2 * tolerance : tolerance);
        sinceShot_ = c.fire ? sinceShot_ + 1 : 0;
        if (underFire(ctx)) dodge(ctx, c);
        if (t.health() < lastHealth_) firing_ = 0, lastHealth_ = t.health();
        // Without rounds there is nothing to find out: the mission is lost as a player would lose it.
        const bool rounds = roundsFor(ctx, weapon_) > 0;
        if (c.fire && rounds && ++firing_ > 600) {
            ctx.note = "10 s of fire at \"" + t.entity->path() + "\" hit nothing";
            return Status::Failed;
        }
        return Status::Running;
    }

    // A gunman's shot flies level from his gun toward where the player stood: it
    // can hit only a player in range at about the gunman's height.
    static bool underFire(Context& ctx) {
        eng::Entity* obj = ctx.director->runningObjective();
        const eng::Vec3 me = ctx.player->transform().position();
        for (auto* g : obj ? obj->getAllInChildren<EnemyFireGrounded>() : std::vector<EnemyFireGrounded*>{}) {
            if (g->dead || !g->isInRange) continue;
            eng::Entity* gun = g->bulletSpawnLocation.get();
            const float shot = gun ? gun->transform().position().y : g->transform().position().y + kChest;
            if (shot > me.y - 0.1f && shot < me.y + kPlayerHeight + 0.1f) return true;
        }
        return false;
    }

    // Runs from side to side while firing, so that each shot flies at where the
    // player was; turns back before an edge or a wall.
    void dodge(Context& ctx, PlayerControl& c) {
        if (++dodging_ > kDodgeFrames) dodging_ = 0, side_ = -side_;
        eng::Entity* cam = camera(ctx);
        auto& physics = ctx.world.service<eng::Physics>();
        eng::QueryFilter f;
        f.ignore = ctx.player;
        const eng::Vec3 me = ctx.player->transform().position();
        eng::Vec3 right = cam->transform().right();
        right.y = 0;
        right = right.normalized();
        auto free = [&](float side) {
            const eng::Vec3 step = right * (side * kDodgeLook);
            const eng::Vec3 chest = me + eng::Vec3{0, 0.9f, 0};
            if (physics.castLine(chest, chest + step, f)) return false;
            return physics.castRay(chest + step, {0, -1, 0}, 1.5f, f).has_value();
        };
        if (!free(side_)) side_ = -side_, dodging_ = 0;
        if (free(side_)) c.moveX = side_;
    }

    // Along the walkers' points toward the target, looking at it, until a shot reaches it.
    Status approach(Context& ctx, PlayerControl& c, const Target& t) {
        const eng::Vec3 me = ctx.player->transform().position();
        // A new way when the target changes or the old one leads nowhere.
        if (route_.empty() || still_ > 120) {
            if (still_ > 120 && ++replans_ > 5) {
                ctx.note = "no line of fire found to \"" + t.entity->path() + "\" from (" +
                           std::to_string(me.x) + ", " + std::to_string(me.y) + ", " + std::to_string(me.z) +
                           ")";
                return Status::Failed;
            }
            still_ = 0;
            eng::PathQuery q;
            q.ignore = ctx.player;
            route_ = eng::findPath(ctx.world, me, t.entity->transform().position(), q);
            if (route_.empty()) route_ = {t.entity->transform().position()};
            next_ = 0;
            // Already past the first corner (half way up the stairs, say): on to the next.
            auto flat = [](eng::Vec3 v) { return std::hypot(v.x, v.z); };
            if (route_.size() > 1 && flat(route_[1] - me) < flat(route_[1] - route_[0])) next_ = 1;
        }
        while (next_ + 1 < route_.size() && ctx.walkTo(route_[next_], c, 1.0f))
            ++next_;
        ctx.walkTo(route_[next_], c, 0.5f);
        ctx.aimAt(t.aim(), c, 180);
        // Nowhere further: the corners led nowhere a shot reaches.
        if ((me - lastPlace_).length() > 1) lastPlace_ = me, still_ = 0, replans_ = 0;
        ++still_;
        return Status::Running;
    }

    int objective_;
    int weapon_ = -1;
    int drawWait_ = 0;
    long frame_ = 0;
    const eng::Entity* current_ = nullptr;  // compared, never followed
    float lastHealth_ = 0;
    int firing_ = 0;
    int sinceShot_ = 0;
    int dodging_ = 0;
    float side_ = 1;
    std::vector<eng::Vec3> route_;
    size_t next_ = 0;
    int replans_ = 0;
    eng::Vec3 lastPlace_;
    int still_ = 0;
};

// Every target of the objective is a gunman or a car a bullet can wreck.
bool onFootKind(eng::Entity& objective) {
    if (objective.children().empty()) return false;
    for (auto& child : objective.children())
        if (!child->get<EnemyFireGrounded>() && !child->get<CarDamage>()) return false;
    return true;
}

}  // namespace

std::unique_ptr<Step> planOnFoot(Context&, eng::Entity& objective, int index) {
    if (onFootKind(objective)) return std::make_unique<FightOnFoot>(index);
    return nullptr;
}

}  // namespace bot
