/*
 * Drives one mission as a queue of steps. Bot::think() looks up the director and player, reads the
 * result panel, then ticks the current step, which fills a PlayerControl record that goes to
 * ControlOutput at the end of the frame. The whole queue is built once, on the first frame that
 * has a director, a player and no result yet. Steps share the Context: they steer through its
 * walkTo() and aimAt() and leave the reason for a failure in its note. The free functions at the
 * top are lookups that the driving and shooting code uses too.
 */
#include "shell/autoplay/bot.h"

#include <cmath>

#include "combat/PlayerShootingControls.h"

#include "gameplay/hud/UIManager.h"
#include "gameplay/hud/WeaponStats.h"
#include "gameplay/mission/GameManager1.h"
#include "gameplay/mission/LevelSpot.h"
#include "gameplay/mission/LevelStats.h"
#include "gameplay/mission/Timer.h"
#include "platform/kits/character.h"
#include "platform/kits/navigation.h"
#include "platform/physics/physics.h"
#include "platform/scene/world.h"
#include "platform/storage/prefs.h"
#include "shell/autoplay/steps.h"

namespace bot {

eng::Entity* camera(const Context& ctx) {
    return ctx.director ? ctx.director->mainCam.get() : nullptr;
}

UIManager* hud(const Context& ctx) {
    return ctx.director ? ctx.director->uiManRef.get() : nullptr;
}

bool shown(const eng::Entity* e) {
    return e && e->activeInTree();
}

// Depth first, the root itself included, so the first match in tree order wins when a name occurs
// twice. Being found says nothing about being on screen; callers test shown() for that.
eng::Entity* findNamed(eng::Entity& root, std::string_view name) {
    if (root.name() == name) return &root;
    for (auto& c : root.children())
        if (eng::Entity* f = findNamed(*c, name)) return f;
    return nullptr;
}

// True only once the weapon's object is active. Until then it presses the draw button and keeps
// quiet for the next ten calls, so a draw under way is not asked for again each frame. The caller
// keeps `wait` between frames; starting it at 0 presses at once, then again on every eleventh
// call.
bool weaponInHand(const Context& ctx, PlayerControl& c, int weapon, int& wait) {
    auto* shooter = ctx.player ? ctx.player->get<PlayerShootingControls>() : nullptr;
    const size_t slot = static_cast<size_t>(weapon);
    if (shooter && shooter->weapons.size() > slot && shown(shooter->weapons[slot].get())) return true;
    if (wait-- <= 0) {
        c.drawWeapon = weapon;
        wait = 10;
    }
    return false;
}

int roundsFor(const Context& ctx, int weapon) {
    const char* key = PlayerShootingControls::ammoKey(weapon);
    return key ? ctx.world.prefs().getInt(key) : 0;
}

// When nothing has rounds the first choice is returned anyway, so the caller still gets a weapon
// to hold. `order` must not be empty.
int firstWithRounds(const Context& ctx, std::initializer_list<int> order) {
    for (int w : order)
        if (roundsFor(ctx, w) > 0) return w;
    return *order.begin();
}

float damageOf(const Context& ctx, int weapon) {
    auto* shooter = ctx.player ? ctx.player->get<PlayerShootingControls>() : nullptr;
    // A negative weapon turns into a huge slot here, fails the size test and so yields 0 damage.
    const size_t slot = static_cast<size_t>(weapon);
    eng::Entity* w = shooter && shooter->weapons.size() > slot ? shooter->weapons[slot].get() : nullptr;
    auto* stats = w ? w->get<WeaponStats>() : nullptr;
    return stats ? stats->weaponDamage : 0;
}

namespace {

// Walks to the mission's spot, going round the other spots on the way.
class WalkToSpot : public Step {
  public:
    std::string name() const override { return "walk to the spot"; }
    // Done when the offer's dialog is on screen, not on arrival, so an offer that opens early ends
    // the walk. After the last point it waits 120 ticks for the dialog before failing.
    Status tick(Context& ctx, PlayerControl& c) override {
        UIManager* ui = hud(ctx);
        if (ui && shown(ui->missionStatementDialog.get())) return Status::Done;
        if (route_.empty() && !plan(ctx)) return Status::Failed;
        if (next_ >= route_.size()) return ++waited_ > 120 ? Status::Failed : Status::Running;
        if (ctx.walkTo(route_[next_], c, next_ + 1 == route_.size() ? 0.4f : 1.0f)) {
            ++next_;
            sinceProgress_ = 0;
            closest_ = 1e30f;
            return Status::Running;
        }
        // Something in the way: say where, rather than walk into it until the clock runs out.
        eng::Vec3 d = route_[next_] - ctx.player->transform().position();
        const float left = std::hypot(d.x, d.z);
        // Only a gain of more than half a metre counts as progress; jitter against an obstacle
        // must not reset the counter.
        if (left < closest_ - 0.5f) closest_ = left, sinceProgress_ = 0;
        // A car waiting for the walker to pass waits for ever: step aside, one way then the other.
        if (sinceProgress_ > 60 && sinceProgress_ < 240) {
            // Ticks 61 to 119 give side 1, 120 to 179 give -1, 180 to 239 give 1 again. With the
            // stick at (0, 1), the swap and side 1 make it (1, 0), a step to the right; side -1
            // makes it (-1, 0).
            const float side = (sinceProgress_ / 60) % 2 ? 1.0f : -1.0f;
            std::swap(c.moveX, c.moveY);
            c.moveX *= side;
            c.moveY *= -side;
        }
        if (++sinceProgress_ > 300) {
            eng::Vec3 p = ctx.player->transform().position();
            ctx.note = "blocked at (" + std::to_string(p.x) + ", " + std::to_string(p.z) + "), " +
                       std::to_string(left) + " m from the next point of the way";
            eng::QueryFilter f;
            f.ignore = ctx.player;
            // Cast 0.9 m above both points, and with the player ignored, so the line does not
            // simply hit the walker.
            if (auto hit = ctx.world.service<eng::Physics>().castLine(
                    p + eng::Vec3{0, 0.9f, 0}, route_[next_] + eng::Vec3{0, 0.9f, 0}, f))
                ctx.note += " (\"" + hit->entity().path() + "\" is in the way)";
            return Status::Failed;
        }
        return Status::Running;
    }

  private:
    bool plan(Context& ctx) {
        eng::Entity* spots = ctx.director->LevelSpots.get();
        eng::Entity* goal = nullptr;
        std::vector<eng::Vec3> others;
        for (LevelSpot* s : spots ? spots->getAllInChildren<LevelSpot>() : std::vector<LevelSpot*>{}) {
            // The first spot linked to the mission is the goal; a second one with the same link is
            // gone round like the rest.
            if (s->LinkedLevel == ctx.mission && !goal)
                goal = &s->entity();
            else
                others.push_back(s->transform().position());
        }
        if (!goal) {
            ctx.note = "no active spot offers mission " + std::to_string(ctx.mission);
            return false;
        }
        eng::Vec3 from = ctx.player->transform().position(), to = goal->transform().position();
        eng::PathQuery q;
        q.ignore = ctx.player;
        std::vector<eng::Vec3> way = eng::findPath(ctx.world, from, to, q);
        if (way.empty()) {
            ctx.note = "no way from where the player stands to the spot";
            return false;
        }
        // Every other spot would make its own offer on the way: one detour sideways past each.
        for (const eng::Vec3& corner : way) {
            for (const eng::Vec3& o : others) {
                eng::Vec3 d = corner - from;
                d.y = 0;
                float len = d.length();
                // A leg of no length has no direction and would divide by zero below. It has no
                // room for a detour either, so the remaining spots are dropped for this corner.
                if (len < 0.01f) break;
                eng::Vec3 dir = d * (1 / len), rel = o - from;
                float along = rel.x * dir.x + rel.z * dir.z;
                // Signed distance of the spot from the leg. Walking from (0, 0) to (0, 10) past a
                // spot at (1, 5): along is 5, side is 1, away is -5, and the detour point is (-4,
                // 5), five metres from the spot on the far side of the line.
                float side = rel.x * dir.z - rel.z * dir.x;
                if (along <= 0 || along >= len || std::fabs(side) > 4) continue;
                float away = side >= 0 ? -5.0f : 5.0f;
                route_.push_back({o.x + dir.z * away, 0, o.z - dir.x * away});
            }
            route_.push_back(corner);
            from = corner;
        }
        return true;
    }
    std::vector<eng::Vec3> route_;
    size_t next_ = 0;
    int waited_ = 0;
    float closest_ = 1e30f;
    int sinceProgress_ = 0;
};

// Taps the offer's accept button, then waits out the intro.
class AcceptOffer : public Step {
  public:
    std::string name() const override { return "accept the offer"; }
    Status tick(Context& ctx, PlayerControl& c) override {
        UIManager* ui = hud(ctx);
        Timer* timer = ctx.director->TimerRef.get();
        // Tested before the button is looked up, since the dialog need not stay on screen after
        // the tap. The running mission clock marks the end of the intro.
        if (tapped_) return timer && !timer->stop ? Status::Done : Status::Running;
        eng::Entity* dialog = ui ? ui->missionStatementDialog.get() : nullptr;
        eng::Entity* accept = dialog ? findNamed(*dialog, "Accept") : nullptr;
        if (!shown(accept)) {
            ctx.note = "the offer has no Accept button on screen";
            return Status::Failed;
        }
        c.tap = eng::Handle<eng::Entity>(accept);
        tapped_ = true;
        // Must be Running, not Done: think() clears the record after a finished step, and the tap
        // would be lost with it.
        return Status::Running;
    }

  private:
    bool tapped_ = false;
};

// Keeps the record neutral and never finishes; think() sees the result panel before it ticks any
// step.
class WaitForResult : public Step {
  public:
    std::string name() const override { return "wait for the result"; }
    Status tick(Context&, PlayerControl&) override { return Status::Running; }
};

}  // namespace

bool Context::aimAt(eng::Vec3 point, PlayerControl& c, float within) const {
    eng::Entity* cam = camera(*this);
    auto* follow = cam ? cam->get<eng::FollowCamera>() : nullptr;
    if (!follow) return false;
    eng::Vec3 d = point - cam->transform().position();
    const float yaw = std::atan2(d.x, d.z) * kDegrees;
    const float pitch = -std::atan2(d.y, std::hypot(d.x, d.z)) * kDegrees;  // positive looks down
    // Takes the short way round: from a camera yaw of 170 to a target at -170 the difference is
    // 20, not -340.
    const float dYaw = std::remainder(yaw - follow->yaw, 360.0f);
    const float dPitch = follow->pitch - pitch;
    // A hand's pace: a few degrees a frame at most.
    c.lookX = std::clamp(dYaw / 2, -2.0f, 2.0f);
    // Half the remaining angle, capped at 2: 10 degrees off asks for 2, 3 degrees off asks for
    // 1.5, so the turn eases in without overshooting.
    c.lookY = std::clamp(dPitch / 2, -2.0f, 2.0f);
    if (std::fabs(dYaw) < 0.05f) c.lookX = 0;
    if (std::fabs(dPitch) < 0.05f) c.lookY = 0;
    return std::fabs(dYaw) < within && std::fabs(dPitch) < within;
}

// On arrival the record is left untouched. `near` must be above 0, because that early return is
// what keeps the division by `dist` from meeting zero.
bool Context::walkTo(eng::Vec3 point, PlayerControl& c, float near) const {
    eng::Entity* cam = camera(*this);
    auto* follow = cam ? cam->get<eng::FollowCamera>() : nullptr;
    eng::Vec3 d = point - player->transform().position();
    d.y = 0;
    const float dist = d.length();
    if (dist < near) return true;
    // The stick is read against the camera: forward is where it looks.
    const float yaw = (follow ? follow->yaw : 0) / kDegrees;
    const float fx = std::sin(yaw), fz = std::cos(yaw);
    const float ux = d.x / dist, uz = d.z / dist;
    const float scale = dist < 2 ? 0.5f : 1.0f;  // slow down to stop inside the spot
    // Projects the direction onto the camera's forward and right. At yaw 90 the camera looks along
    // +x: a point toward +x gives moveY 1, one toward +z gives moveX -1.
    c.moveY = (ux * fx + uz * fz) * scale;
    c.moveX = (ux * fz - uz * fx) * scale;
    return false;
}

Bot::Bot(eng::World& world, int mission)
    : world_(world), ctx_{world, mission, nullptr, nullptr, {}}, out_(world) {}

// The step that plays an objective, chosen by what it holds: the driving plans
// first (the getaway car, drop points, moving cars), then the tank and the
// helicopter (boarding, anything that flies), then the plans on foot.
std::unique_ptr<Step> stepFor(Context& ctx, eng::Entity& objective, int index) {
    if (auto s = planDriving(ctx, objective, index)) return s;
    if (auto s = planVehicles(ctx, objective, index)) return s;
    return planOnFoot(ctx, objective, index);
}

bool Bot::plan() {
    // Set before anything can fail, so the plan is tried once only; a caller must stop at the
    // first Stuck.
    planned_ = true;
    eng::Entity* levels = ctx_.director->Levels.get();
    eng::Entity* root =
        levels && ctx_.mission >= 0 ? levels->child(static_cast<size_t>(ctx_.mission)) : nullptr;
    LevelStats* stats = root ? root->get<LevelStats>() : nullptr;
    if (!stats) {
        problem_ = "the scene has no mission " + std::to_string(ctx_.mission);
        return false;
    }
    if (auto open = planOpening(ctx_)) steps_.push_back(std::move(open));
    steps_.push_back(std::make_unique<WalkToSpot>());
    steps_.push_back(std::make_unique<AcceptOffer>());
    // Every objective gets its step before play begins, so one without a plan stops the bot at the
    // start rather than halfway through the mission.
    for (size_t i = 0; i < stats->levelObjectives.size(); ++i) {
        eng::Entity* o = stats->levelObjectives[i].get();
        auto step = o ? stepFor(ctx_, *o, static_cast<int>(i)) : nullptr;
        if (!step) {
            problem_ = "no plan for objective " + std::to_string(i) + " (\"" + (o ? o->path() : "?") +
                       "\") of mission " + std::to_string(ctx_.mission);
            return false;
        }
        steps_.push_back(std::move(step));
    }
    steps_.push_back(std::make_unique<WaitForResult>());
    return true;
}

double Bot::missionSeconds() const {
    Timer* t = ctx_.director ? ctx_.director->TimerRef.get() : nullptr;
    // Before the offer is accepted the clock has not been started: no mission time yet.
    return t && t->totalTime > 0 ? static_cast<double>(t->totalTime - t->timeLeft) : 0;
}

Outcome Bot::think() {
    // Read afresh each frame, so steps work with the director and player of this frame, not with
    // pointers kept from an earlier one.
    ctx_.director = GameManager1::instance.get();
    ctx_.player = ctx_.director ? ctx_.director->playerChar.get() : nullptr;
    if (!ctx_.director || !ctx_.player) {
        problem_ = "no mission director and player in the scene";
        return Outcome::Stuck;
    }
    if (UIManager* ui = hud(ctx_); ui && !ui->resultPanel.empty()) {
        out_.release();
        // Any panel other than "WinPanel" counts as a loss.
        return ui->resultPanel == "WinPanel" ? Outcome::Won : Outcome::Lost;
    }
    if (!planned_ && !plan()) return Outcome::Stuck;
    PlayerControl c;
    // A finished step hands over within the same frame: once the dialog shows, the walk is done
    // and the accept button is tapped at once. The record is cleared in between so that no walking
    // input leaks into the next step.
    while (current_ < steps_.size()) {
        Step::Status s = steps_[current_]->tick(ctx_, c);
        if (s == Step::Status::Running) break;
        if (s == Step::Status::Failed) {
            problem_ = "could not " + steps_[current_]->name() + (ctx_.note.empty() ? "" : ": " + ctx_.note);
            out_.release();
            return Outcome::Stuck;
        }
        ++current_;
        c = PlayerControl{};
    }
    std::string error;
    if (!out_.apply(c, &error)) {
        problem_ = "a tap failed: " + error;
        return Outcome::Stuck;
    }
    return Outcome::Playing;
}

}  // namespace bot
