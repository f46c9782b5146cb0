#include <algorithm>
#include <cmath>

#include "core/wallet/keys.h"
#include "enemies/EnemyFireGrounded.h"
#include "enemies/EnemyHeliShooter.h"
#include "gameplay/hud/UIManager.h"
#include "gameplay/mission/GameManager1.h"
#include "gameplay/mission/LevelStats.h"
#include "gameplay/mission/PickNDrop.h"
#include "platform/kits/vehicle.h"
#include "platform/scene/world.h"
#include "platform/storage/prefs.h"
#include "shell/autoplay/drive.h"
#include "shell/autoplay/steps.h"
#include "vehicles/AICarWaypoints.h"
#include "vehicles/CarDamage.h"

namespace bot {
namespace {

constexpr int kConvoyMission = 6;
constexpr int kInstalments = 5;
constexpr int kInstalmentPrice = 300000;

int pref(const Context& ctx, std::string_view key) {
    return ctx.world.prefs().getInt(key);
}

float flatDistance(eng::Vec3 a, eng::Vec3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// The car the mission's markers bring to it (the taxi, the getaway car).
eng::Entity* markedCar(const Context& ctx) {
    eng::Entity* levels = ctx.director->Levels.get();
    eng::Entity* root = levels ? levels->child(static_cast<size_t>(ctx.mission)) : nullptr;
    LevelStats* stats = root ? root->get<LevelStats>() : nullptr;
    if (!stats) return nullptr;
    for (auto& m : stats->otherVehiclePos) {
        const eng::Entity* marker = m.get();
        if (!marker) continue;
        const std::string& n = marker->name();
        if (n.empty() || n.size() > 3 ||
            !std::all_of(n.begin(), n.end(), [](char d) { return d >= '0' && d <= '9'; }))
            continue;
        const size_t i = static_cast<size_t>(std::stoi(n));
        eng::Entity* v =
            i < ctx.director->otherVehicles.size() ? ctx.director->otherVehicles[i].get() : nullptr;
        if (v && v->get<eng::CarController>()) return v;
    }
    return nullptr;
}

// ------------------------------------------------------------ the steps

// Gets into the car (walking to its door first), then drives to the
// objective's drop point; done when the director moves past the objective.
class DriveToDrop : public Step {
  public:
    DriveToDrop(int objective, eng::Entity& drop) : objective_(objective), drop_(&drop) {}
    std::string name() const override {
        return "drive to the drop point of objective " + std::to_string(objective_);
    }
    Status tick(Context& ctx, PlayerControl& c) override {
        if (ctx.director->currentObjective != objective_) return Status::Done;
        eng::Entity* drop = drop_.get();
        // Reached: the drop point holds the car (and plays its scene); the director moves on.
        if (!drop || !drop->activeInTree()) return Status::Running;
        eng::Entity* car = drivenCar(ctx);
        if (!car) {
            eng::Entity* want = markedCar(ctx);
            if (!want) {
                ctx.note = "the mission brings no car to drive";
                return Status::Failed;
            }
            Status s = boarding_.tick(ctx, *want, c);
            return s == Status::Done ? Status::Running : s;
        }
        return driver_.drive(ctx, *car, drop->transform().position(), c, DriveGoal::PassThrough);
    }

  private:
    int objective_;
    eng::Handle<eng::Entity> drop_;
    Boarding boarding_;
    Driver driver_;
};

// An objective without targets: getting into the mission's car is its hook.
class GetIntoCar : public Step {
  public:
    explicit GetIntoCar(int objective) : objective_(objective) {}
    std::string name() const override {
        return "get into the car of objective " + std::to_string(objective_);
    }
    Status tick(Context& ctx, PlayerControl& c) override {
        eng::Entity* want = markedCar(ctx);
        if (!want) {
            ctx.note = "the mission brings no car to get into";
            return Status::Failed;
        }
        if (drivenCar(ctx) == want) return Status::Done;
        return boarding_.tick(ctx, *want, c) == Status::Failed ? Status::Failed : Status::Running;
    }

  private:
    int objective_;
    Boarding boarding_;
};

// The convoy: drive to a corner of its loop, get out, and shoot each car as it
// comes round with the rifle.
class Ambush : public Step {
  public:
    explicit Ambush(int objective) : objective_(objective) {}
    std::string name() const override {
        return "destroy the moving cars of objective " + std::to_string(objective_);
    }
    Status tick(Context& ctx, PlayerControl& c) override {
        GameManager1* gm = ctx.director;
        if (gm->currentObjective != objective_) return Status::Done;
        eng::Entity* objective = gm->runningObjective();
        if (!objective) return Status::Running;
        if (!planned_) {
            if (!plan(ctx, *objective)) return Status::Failed;
            planned_ = true;
        }
        if (eng::Entity* car = drivenCar(ctx)) {
            // Into position, then out.
            if (!parked_) {
                Status s = driver_.drive(ctx, *car, park_, c, DriveGoal::Stop);
                if (s == Status::Failed) return s;
                if (s == Status::Done) parked_ = true;
                return Status::Running;
            }
            return leaving_.tick(ctx, *car, c) == Status::Failed ? Status::Failed : Status::Running;
        }
        if (!gm->playerOnFoot() || !ctx.player->activeInTree()) return Status::Running;  // climbing out
        if (!inPlace_) {
            Status s = walker_.walk(ctx, stand_, c, 0.6f);
            if (s == Status::Failed) return s;
            inPlace_ = s == Status::Done;
            return Status::Running;
        }
        return shooter_.tick(ctx, *objective, c);
    }

  private:
    // Where to stand: outside a corner of the loop, off the road, where two of
    // its sides can be seen along their length. Corners where the street's own
    // traffic crosses are passed over; of the others, the nearest.
    bool plan(Context& ctx, eng::Entity& objective) {
        std::vector<eng::Vec3> loop;
        for (AICarWaypoints* a : objective.getAllInChildren<AICarWaypoints>()) {
            for (auto& w : a->waypoints)
                if (const eng::Entity* p = w.get()) loop.push_back(p->transform().position());
            break;
        }
        if (loop.size() < 3) {
            ctx.note = "the moving cars have no loop of waypoints";
            return false;
        }
        std::vector<eng::Vec3> traffic;
        for (AICarWaypoints* a : ctx.world.findAll<AICarWaypoints>())
            if (!a->entity().isDescendantOf(objective))
                for (auto& w : a->waypoints)
                    if (const eng::Entity* p = w.get()) traffic.push_back(p->transform().position());
        eng::Vec3 centre{};
        for (const eng::Vec3& p : loop)
            centre = centre + p;
        centre = centre * (1.0f / static_cast<float>(loop.size()));
        eng::Entity* car = markedCar(ctx);
        const eng::Vec3 from = car ? car->transform().position() : ctx.player->transform().position();
        float best = 1e30f;
        for (const eng::Vec3& p : loop) {
            float quiet = 1e30f;
            for (const eng::Vec3& q : traffic)
                quiet = std::min(quiet, flatDistance(p, q));
            const float score = flatDistance(p, from) + (quiet < 20 ? 1000 : 0);
            if (score >= best) continue;
            best = score;
            eng::Vec3 out = p - centre;
            out.y = 0;
            out = out * (1.0f / std::max(out.length(), 0.01f));
            // Across the other lane and the pavement: the car just off the crossing, the player beyond it.
            park_ = p + out * 10.0f;
            stand_ = p + out * 13.0f;
            park_.y = stand_.y = 0;
        }
        return true;
    }

    int objective_;
    bool planned_ = false, parked_ = false, inPlace_ = false;
    eng::Vec3 stand_{}, park_{};
    Driver driver_;
    Leaving leaving_;
    Walker walker_;
    Marksman shooter_;
};

// Mission 6 is offered only once its five instalments are paid: walk into
// its spot, pay them through the dialog the spot shows, and step out again
// so that walking back in shows the offer.
class PayInstalments : public Step {
  public:
    std::string name() const override {
        return "pay the instalments of mission " + std::to_string(kConvoyMission);
    }
    Status tick(Context& ctx, PlayerControl& c) override {
        UIManager* ui = hud(ctx);
        eng::Entity* spots = ctx.director->LevelSpots.get();
        eng::Entity* spot = spots ? spots->child(static_cast<size_t>(kConvoyMission)) : nullptr;
        if (!ui || !spot) {
            ctx.note = "no HUD or no spot for the mission";
            return Status::Failed;
        }
        const bool open = pref(ctx, game::keys::Level7Locked) == 1;
        eng::Entity* dialog = ui->installmentDialog.get();
        if (shown(dialog)) {
            if (open || pref(ctx, game::keys::PaidInstallment) >= kInstalments) {
                eng::Entity* close = findNamed(*dialog, "Close");
                if (shown(close) && wait_-- <= 0) c.tap = eng::Handle<eng::Entity>(close), wait_ = 30;
                return Status::Running;
            }
            if (pref(ctx, game::keys::Cash) < kInstalmentPrice) {
                ctx.note = "the instalment dialog is up but the player has less than " +
                           std::to_string(kInstalmentPrice) + " cash";
                return Status::Failed;
            }
            eng::Entity* pay = findNamed(*dialog, "Pay");
            if (!shown(pay)) {
                ctx.note = "the instalment dialog has no Pay button on screen";
                return Status::Failed;
            }
            // One tap, then a look at the store before the next.
            if (wait_-- <= 0) c.tap = eng::Handle<eng::Entity>(pay), wait_ = 10;
            return Status::Running;
        }
        const eng::Vec3 at = spot->transform().position();
        const float away = flatDistance(ctx.player->transform().position(), at);
        if (open) {
            // Out of the spot's trigger, so that walking back in makes the offer.
            if (away > 6) return Status::Done;
            eng::Vec3 d = ctx.player->transform().position() - at;
            d.y = 0;
            if (d.length() < 0.1f) d = {0, 0, 1};
            ctx.walkTo(at + d * (8.0f / d.length()), c, 0.5f);
            return Status::Running;
        }
        if (pref(ctx, game::keys::Cash) < kInstalmentPrice) {
            ctx.note = "the mission is locked and the player has less than " +
                       std::to_string(kInstalmentPrice) + " cash for an instalment";
            return Status::Failed;
        }
        // Into the spot; standing in it without a dialog: out and in again.
        if (away < 0.5f || stepOut_ > 0) {
            if (++stepOut_ > 90) stepOut_ = 0;
            eng::Vec3 back = at + eng::Vec3{0, 0, 7};
            ctx.walkTo(back, c, 0.5f);
            return Status::Running;
        }
        Status s = walker_.walk(ctx, at, c, 0.3f);
        return s == Status::Failed ? s : Status::Running;
    }

  private:
    Walker walker_;
    int wait_ = 0;
    int stepOut_ = 0;
};

}  // namespace

std::unique_ptr<Step> planOpening(Context& ctx) {
    if (ctx.mission == kConvoyMission && pref(ctx, game::keys::Level7Locked) != 1)
        return std::make_unique<PayInstalments>();
    return nullptr;
}

std::unique_ptr<Step> planDriving(Context& ctx, eng::Entity& objective, int index) {
    if (auto drops = objective.getAllInChildren<PickNDrop>(true); !drops.empty())
        return std::make_unique<DriveToDrop>(index, drops.front()->entity());
    for (AICarWaypoints* a : objective.getAllInChildren<AICarWaypoints>(true))
        if (a->canMove && a->entity().get<CarDamage>()) return std::make_unique<Ambush>(index);
    // Nothing to reach or destroy in it: getting into the mission's car is what ends it.
    const bool targets = !objective.getAllInChildren<CarDamage>(true).empty() ||
                         !objective.getAllInChildren<EnemyFireGrounded>(true).empty() ||
                         !objective.getAllInChildren<EnemyHeliShooter>(true).empty();
    if (!targets && markedCar(ctx)) return std::make_unique<GetIntoCar>(index);
    return nullptr;
}

}  // namespace bot
