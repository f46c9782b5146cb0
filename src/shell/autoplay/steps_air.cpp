#include <algorithm>
#include <cmath>

#include "enemies/EnemyFireGrounded.h"
#include "enemies/EnemyHeliShooter.h"
#include "gameplay/mission/GameManager1.h"
#include "gameplay/mission/LevelStats.h"
#include "platform/kits/navigation.h"
#include "platform/physics/physics.h"
#include "platform/scene/world.h"
#include "shell/autoplay/steps.h"
#include "vehicles/CarEnterAnimation.h"
#include "vehicles/HeliController.h"
#include "vehicles/TankController.h"

namespace bot {
namespace {

constexpr float kMissileRadius = 0.25f;  // the vehicles' missile
constexpr float kMissileSpeed = 60;      // and its speed, metres a second

float yawOf(const eng::Transform& t) {
    eng::Vec3 f = t.forward();
    return std::atan2(f.x, f.z) * kDegrees;
}

float bearing(eng::Vec3 from, eng::Vec3 to) {
    return std::atan2(to.x - from.x, to.z - from.z) * kDegrees;
}

float flat(eng::Vec3 a, eng::Vec3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

float turnTo(float from, float to) {
    return std::remainder(to - from, 360.0f);
}

// One enemy of the objective that the vehicle's missiles must reach.
struct Foe {
    eng::Entity* entity = nullptr;
    eng::Vec3 aim;  // where a missile must pass
    float range = 0;
    bool flies = false;
    eng::Vec3 velocity;  // as seen over the last moments
    // Where it will be when a missile from `from` gets there: a moving
    // gunship is led, as a player leads a crossing target.
    eng::Vec3 lead(eng::Vec3 from) const { return aim + velocity * ((aim - from).length() / kMissileSpeed); }
    // The line that meets the foe as it stands now is the one a missile from
    // `from` meets it on later: the same line, moved back by the foe's way.
    eng::Vec3 ledOrigin(eng::Vec3 from) const {
        return from - velocity * ((aim - from).length() / kMissileSpeed);
    }
};

// How each foe has been moving: a sample kept for a while, compared with now.
class Tracks {
  public:
    void update(std::vector<Foe>& foes, double now) {
        for (Foe& f : foes) {
            Track* t = nullptr;
            for (Track& k : tracks_)
                if (k.entity == f.entity) t = &k;
            if (!t) {
                tracks_.push_back({f.entity, f.aim, now, {}});
                continue;
            }
            const double dt = now - t->time;
            if (dt > 0.1) t->velocity = (f.aim - t->at) * static_cast<float>(1 / dt);
            if (dt > 0.4) t->at = f.aim, t->time = now;
            f.velocity = t->velocity;
        }
        std::erase_if(tracks_, [&](const Track& k) {
            return std::none_of(foes.begin(), foes.end(), [&](const Foe& f) { return f.entity == k.entity; });
        });
    }

  private:
    struct Track {
        const eng::Entity* entity;  // compared, never followed
        eng::Vec3 at;
        double time;
        eng::Vec3 velocity;
    };
    std::vector<Track> tracks_;
};

// Each foe with the reach of its own range check.
std::vector<Foe> foesOf(eng::Entity* objective) {
    std::vector<Foe> out;
    if (!objective) return out;
    for (auto* h : objective->getAllInChildren<EnemyHeliShooter>())
        if (h->heliHealth > 0 && !h->entity().removalPending())
            out.push_back({&h->entity(), h->transform().position(), std::sqrt(h->maxRange), true, {}});
    for (auto* g : objective->getAllInChildren<EnemyFireGrounded>())
        if (!g->dead)
            out.push_back({&g->entity(),
                           g->transform().position() + eng::Vec3{0, 0.9f, 0},
                           std::sqrt(g->maxRange),
                           false,
                           {}});
    return out;
}

bool isOrUnder(const eng::Entity& e, const eng::Entity& root) {
    return &e == &root || e.isDescendantOf(root);
}

// True when a missile leaving `from` along `dir` meets the foe: its middle
// well inside the foe's edge (a grazing missile may pass through between two
// steps), and nothing else in the way of the whole missile (a crate it clips).
// With `margin`, lines that far to either side must meet it too.
bool onTheLine(const Context& ctx, const eng::Entity& vehicle, eng::Vec3 from, eng::Vec3 dir,
               const eng::Entity& foe, float margin = 0) {
    eng::QueryFilter f;
    f.ignore = &vehicle;
    auto& physics = ctx.world.service<eng::Physics>();
    auto middle = physics.castSphere(from, 0.08f, dir, 400, f);
    if (!middle || !isOrUnder(middle->entity(), foe)) return false;
    const eng::Vec3 side = eng::Vec3{dir.z, 0, -dir.x} * margin;
    for (eng::Vec3 o : {side, side * -1.0f}) {
        if (margin <= 0) break;
        auto hit = physics.castRay(from + o, dir, 400, f);
        if (!hit || !isOrUnder(hit->entity(), foe)) return false;
    }
    auto whole = physics.castSphere(from, kMissileRadius + 0.03f, dir, middle->distance + 1, f);
    return !whole || isOrUnder(whole->entity(), foe) || whole->distance > middle->distance - 0.3f;
}

// The launcher's button, pressed once the launcher has reloaded and its line
// meets the foe, let go between shots as a finger would.
struct Trigger {
    int shots = 0;  // at the foe being fought
    bool pressed = false;
    // True when it fires this frame.
    bool pull(bool ready, bool onLine, PlayerControl& c) {
        if (ready && onLine && !pressed) {
            c.fireMissile = true;
            pressed = true;
            ++shots;
            return true;
        }
        pressed = false;
        return false;
    }
    // A foe that 25 missiles did not fell is not going to fall.
    bool spent(Context& ctx, const eng::Entity& foe) const {
        if (shots <= 25) return false;
        ctx.note = "25 missiles and \"" + foe.path() + "\" still stands";
        return true;
    }
};

// True when nothing but the foe stands between a place and it, with room for a missile.
bool clearShot(const Context& ctx, const eng::Entity& vehicle, eng::Vec3 from, const Foe& foe) {
    eng::QueryFilter f;
    f.ignore = &vehicle;
    eng::Vec3 d = foe.aim - from;
    const float len = d.length();
    if (len < 0.01f) return true;
    auto hit =
        ctx.world.service<eng::Physics>().castSphere(from, kMissileRadius + 0.05f, d * (1 / len), len, f);
    return !hit || isOrUnder(hit->entity(), *foe.entity);
}

// How many other foes would reach a place, weighted by how hard they hit.
float exposure(const std::vector<Foe>& foes, const Foe& target, eng::Vec3 at, float margin) {
    float n = 0;
    for (const Foe& o : foes)
        if (o.entity != target.entity && (o.aim - at).length() < o.range + margin) n += o.flies ? 5 : 1;
    return n;
}

// Walks up to the vehicle until its enter button shows, then presses it.
class Board : public Step {
  public:
    Board(eng::Entity* vehicle, bool heli) : vehicle_(vehicle), heli_(heli) {}
    std::string name() const override { return heli_ ? "board the helicopter" : "board the tank"; }
    Status tick(Context& ctx, PlayerControl& c) override {
        if (ctx.director->activePlayer.get() == vehicle_) return Status::Done;
        if (++frames_ > 60 * 90) {
            ctx.note = "no enter button after 90 s";
            return Status::Failed;
        }
        auto* entry = ctx.world.findFirst<CarEnterAnimation>();
        eng::Entity* button =
            entry ? (heli_ ? entry->heliEnterButton : entry->tankEnterButton).get() : nullptr;
        // The button is held, not clicked: its press is the virtual button's.
        if (shown(button)) {
            if (tapWait_-- <= 0) {
                (heli_ ? c.enterHeli : c.enterTank) = true;
                tapWait_ = 20;
            }
            return Status::Running;
        }
        const eng::Vec3 centre = vehicle_->transform().position();
        if (route_.empty()) {
            eng::Vec3 me = ctx.player->transform().position();
            eng::Vec3 away = me - centre;
            away.y = 0;
            const float len = away.length();
            eng::Vec3 stand = centre + (len > 0.1f ? away * (4.0f / len) : eng::Vec3{4, 0, 0});
            stand.y = 0;
            eng::PathQuery q;
            q.ignore = ctx.player;
            route_ = eng::findPath(ctx.world, me, stand, q);
            if (route_.empty()) route_.push_back(stand);
        }
        if (next_ < route_.size()) {
            if (ctx.walkTo(route_[next_], c, 0.8f)) ++next_;
            return Status::Running;
        }
        // The last steps face the door: the probe looks where the walker faces.
        ctx.aimAt(centre + eng::Vec3{0, 0.5f, 0}, c, 2);
        ctx.walkTo(centre, c, 0.2f);
        c.moveX *= 0.5f;
        c.moveY *= 0.5f;
        return Status::Running;
    }

  private:
    eng::Entity* vehicle_;
    bool heli_;
    std::vector<eng::Vec3> route_;
    size_t next_ = 0;
    int frames_ = 0;
    int tapWait_ = 0;
};

// Flies the helicopter out of the foes' reach, level with each in turn, and
// fires a missile when the line from the launcher meets it.
class HeliFight : public Step {
  public:
    HeliFight(eng::Entity* heli, int objective) : heli_(heli), objective_(objective) {}
    std::string name() const override {
        return "fight objective " + std::to_string(objective_) + " from the helicopter";
    }
    Status tick(Context& ctx, PlayerControl& c) override {
        GameManager1* gm = ctx.director;
        if (gm->currentObjective != objective_) return Status::Done;
        auto* hc = heli_->get<HeliController>();
        auto* body = heli_->get<eng::Body>();
        if (!hc || !body) return Status::Failed;
        std::vector<Foe> foes = foesOf(gm->runningObjective());
        tracks_.update(foes, ctx.world.clock().time());
        const eng::Transform& t = heli_->transform();
        const eng::Vec3 me = t.position();
        const float now = static_cast<float>(ctx.world.clock().time());
        if (foes.empty()) {  // the director re-checks a second after the last one falls
            c.upDown = climb(body, me.y, me.y);
            return Status::Running;
        }
        const Foe* target = nullptr;
        for (const Foe& f : foes)
            if (f.entity == target_) target = &f;
        if (!target || (!there_ && --replan_ <= 0)) {
            target = choose(ctx, foes, me);
            if (!target) {
                ctx.note = "no place to fire at any foe from";
                return Status::Failed;
            }
        }
        const float dist = flat(me, spot_);
        // Near the firing place it goes down, where the way down is open; a
        // place that gives no shot for a while is given up.
        if (!there_ && dist < 6 && open(ctx, me, {me.x, spot_.y, me.z})) there_ = true, overSince_ = now;
        if (there_ && (dist > 10 || now - overSince_ > 20))
            there_ = false, replan_ = 0, givenUp_.push_back(spot_);
        const bool there = there_;
        // Above what stands on the way, level with the foe once over the firing place.
        const float height = there ? aimHeight(t, *target) : cruise_;
        const bool high = me.y > cruise_ - 3;
        // Off the ground first: nothing turns or flies forward until it is up. Set
        // down on a roof, it climbs off and looks for another place.
        if (hc->touchDown && me.y > 4) replan_ = 0, there_ = false;
        if (!hc->_takeOff || (me.y < 8 && !there) || (hc->touchDown && me.y > 4)) {
            c.upDown = 1;
            return Status::Running;
        }
        c.upDown = climb(body, me.y, height);
        if (!there) {
            const float b = bearing(me, spot_);
            const float err = turnTo(yawOf(t), b);
            c.moveX = yaw(body, err);
            const float want = high && std::fabs(err) < 15 ? std::min(18.0f, dist * 0.35f) : 0;
            c.moveY = speed(body, t, want);
            return Status::Running;
        }
        // Holds its distance: the place lies ahead or behind along the heading.
        eng::Vec3 ahead = t.forward();
        ahead.y = 0;
        const float along = ahead.length() > 0.1f ? eng::dot(spot_ - me, ahead * (1 / ahead.length())) : 0;
        c.moveY = speed(body, t, std::clamp(along * 0.3f, -2.0f, 2.0f));
        const float err = turnTo(yawOf(t), bearing(me, target->lead(me)));
        c.moveX = yaw(body, err);
        eng::Entity* spawn = hc->bulletSpawnPoint.get();
        const bool ready = now > hc->nextFireTime + hc->missileRate + 0.05f;
        trigger_.pull(ready,
                      spawn && onTheLine(ctx, *heli_, target->ledOrigin(spawn->transform().position()),
                                         t.forward(), *target->entity, target->flies ? 0 : 0.12f),
                      c);
        return trigger_.spent(ctx, *target->entity) ? Status::Failed : Status::Running;
    }

  private:
    // The foe to fight next and where from: out of every other foe's reach
    // where that can be, with a clear line, the nearest such place.
    const Foe* choose(const Context& ctx, const std::vector<Foe>& foes, eng::Vec3 me) {
        replan_ = 120;
        const Foe* best = nullptr;
        float bestScore = 1e30f;
        eng::Vec3 bestSpot;
        for (const Foe& f : foes) {
            const float aimY = f.flies ? f.aim.y : 1.9f;
            for (float r : {f.range + 12, f.range + 20, f.range + 30}) {
                for (int a = 0; a < 36; ++a) {
                    const float ang = static_cast<float>(a) * 10 / kDegrees;
                    eng::Vec3 p{f.aim.x + std::sin(ang) * r, aimY, f.aim.z + std::cos(ang) * r};
                    if (std::fabs(p.x) > 140 || std::fabs(p.z) > 140) continue;
                    bool tried = false;
                    for (const eng::Vec3& g : givenUp_)
                        tried = tried || (g - p).length() < 4;
                    if (tried) continue;
                    if (!clearShot(ctx, *heli_, p, f)) continue;
                    // The way down from cruising height must be open too, rotors and all.
                    if (!open(ctx, {p.x, 55, p.z}, p)) continue;
                    float score = flat(me, p) + (r - f.range) + 200 * exposure(foes, f, p, 4) +
                                  (f.flies ? 0 : 150) + (f.entity == target_ ? -20 : 0);
                    if (score < bestScore) bestScore = score, best = &f, bestSpot = p;
                }
            }
        }
        if (best) {
            if (best->entity != target_) trigger_.shots = 0;
            target_ = best->entity;
            spot_ = bestSpot;
            // The lowest height with an open way over to the place and down to it.
            cruise_ = 52;
            for (float h : {std::max(spot_.y + 4, 10.0f), 28.0f}) {
                const eng::Vec3 up{me.x, std::max(me.y, h), me.z}, over{spot_.x, h, spot_.z};
                if (open(ctx, me, up) && open(ctx, up, over) && open(ctx, over, spot_)) {
                    cruise_ = h;
                    break;
                }
            }
        }
        return best;
    }
    // True when the helicopter, with room for its rotors, passes from one place to the
    // other; near the ground only its own body's width counts.
    bool open(const Context& ctx, eng::Vec3 from, eng::Vec3 to) const {
        eng::QueryFilter f;
        f.ignore = heli_;
        auto& physics = ctx.world.service<eng::Physics>();
        auto sweep = [&](eng::Vec3 a, eng::Vec3 b, float radius) {
            eng::Vec3 d = b - a;
            const float len = d.length();
            return len < 0.01f || !physics.castSphere(a, radius, d * (1 / len), len, f);
        };
        constexpr float kRotors = 3.5f;
        const float low = std::min(from.y, to.y);
        if (low >= kRotors + 0.5f) return sweep(from, to, kRotors);
        // Going down to a low place: wide above, narrow for the last metres.
        eng::Vec3 top = from.y > to.y ? from : to, bottom = from.y > to.y ? to : from;
        eng::Vec3 mid{bottom.x, kRotors + 0.5f, bottom.z};
        return sweep(top, mid, kRotors) && sweep(mid, bottom + eng::Vec3{0, 0.3f, 0}, 1.0f);
    }
    // The height at which the launcher's line, tilt and all, passes through the foe.
    // A gunman is met at his shoulders: lower, the skids would touch the ground
    // and the helicopter could no longer turn.
    float aimHeight(const eng::Transform& t, const Foe& f) const {
        eng::Vec3 fwd = t.forward();
        const eng::Vec3 at = f.lead(t.position());
        const float d = flat(t.position(), at);
        const float along = std::hypot(fwd.x, fwd.z);
        const float drop = along > 0.1f ? fwd.y / along * d : 0;
        if (f.flies) return at.y - drop;
        return std::max(f.aim.y + 0.55f - drop, 1.75f);
    }
    // Up/Down toward a height: a climb rate asked in proportion, with a dead band.
    static float climb(eng::Body* body, float y, float height) {
        const float want = std::clamp((height - y) * 0.8f, -4.0f, 4.0f);
        const float vy = body->velocity().y;
        if (vy < want - 0.25f) return 1;
        if (vy > want + 0.25f) return -1;
        return 0;
    }
    // "Horizontal" turns it; let go early enough that the spin dies out on the bearing.
    static float yaw(eng::Body* body, float err) {
        const float spin = body->angularVelocity().y * kDegrees;
        const float u = err - spin * 0.5f;
        if (u > 0.4f) return 1;
        if (u < -0.4f) return -1;
        return 0;
    }
    // "Vertical" toward a forward speed; backwards brakes.
    static float speed(eng::Body* body, const eng::Transform& t, float want) {
        const float v = eng::dot(body->velocity(), t.forward());
        if (v < want - 0.5f) return 1;
        if (v > want + 0.5f) return -1;
        return 0;
    }

    eng::Entity* heli_;
    int objective_;
    const eng::Entity* target_ = nullptr;  // compared, never followed
    eng::Vec3 spot_;
    float cruise_ = 52;
    int replan_ = 0;
    Trigger trigger_;
    bool there_ = false;
    float overSince_ = 0;
    std::vector<eng::Vec3> givenUp_;  // firing places that gave no shot
    Tracks tracks_;
};

// Drives the tank out of the other foes' reach, turns it on each foe in turn
// and fires when the line from the gun meets it.
class TankFight : public Step {
  public:
    TankFight(eng::Entity* tank, int objective) : tank_(tank), objective_(objective) {}
    std::string name() const override {
        return "fight objective " + std::to_string(objective_) + " from the tank";
    }
    Status tick(Context& ctx, PlayerControl& c) override {
        GameManager1* gm = ctx.director;
        if (gm->currentObjective != objective_) return Status::Done;
        auto* tc = tank_->get<TankController>();
        auto* body = tank_->get<eng::Body>();
        if (!tc || !body) return Status::Failed;
        const eng::Transform& t = tank_->transform();
        const eng::Vec3 me = t.position();
        const float v = eng::dot(body->velocity(), t.forward());
        std::vector<Foe> foes = foesOf(gm->runningObjective());
        tracks_.update(foes, ctx.world.clock().time());
        const Foe* target = nullptr;
        for (const Foe& f : foes)
            if (f.entity == target_) target = &f;
        if (!foes.empty() && (!target || (!aiming_ && --replan_ <= 0))) {
            target = choose(ctx, foes, t);
            if (!target) {
                ctx.note = "no place to fire at any foe from";
                return Status::Failed;
            }
        }
        if (!target) {
            drive(c, v, 0, 0);
            return Status::Running;
        }
        const float dist = flat(me, spot_);
        // A few metres short will do where the foe is in sight: the tank
        // turns too wide to reach a place beside it.
        const bool nearEnough =
            dist < 8 && (aiming_ || clearShot(ctx, *tank_, me + eng::Vec3{0, 0.45f, 0}, *target));
        if (dist > 3 && !nearEnough) {
            aiming_ = false;
            const float err = turnTo(yawOf(t), bearing(me, spot_));
            const float want = std::fabs(err) > 30 ? 2.0f : std::clamp(dist * 0.5f, 1.5f, 7.0f);
            drive(c, v, want, err);
            return Status::Running;
        }
        const float now = static_cast<float>(ctx.world.clock().time());
        if (!aiming_) aimSince_ = now, shotsHere_ = 0;
        aiming_ = true;
        // A place that gives no shot for a while is given up for another; so is one
        // whose shots on the line go through the foe (a missile can pass a thin
        // gunman between two steps, and from the same place it always does).
        const float flight = flat(me, target->aim) / kMissileSpeed + 0.5f;
        if (now - aimSince_ > 15 || (shotsHere_ >= 2 && now - aimSince_ > flight)) {
            givenUp_.push_back(me);
            aiming_ = false;
            replan_ = 0;
        }
        const float err = turnTo(yawOf(t), bearing(me, target->lead(me)));
        // Turning takes rolling: a slow arc toward the foe, stopped once on it.
        // Near enough is where the missile still grazes the foe's edge.
        const float tol = std::max(0.1f, std::atan2(0.3f, flat(me, target->aim)) * kDegrees);
        drive(c, v, std::fabs(err) > tol ? std::clamp(std::fabs(err) * 0.08f, 0.3f, 2.5f) : 0, err, tol);
        eng::Entity* spawn = tc->missleSpawnPoint.get();
        const bool ready = now > tc->nextFireTime + tc->missileRate + 0.05f;
        if (trigger_.pull(ready,
                          spawn && onTheLine(ctx, *tank_, target->ledOrigin(spawn->transform().position()),
                                             spawn->transform().forward(), *target->entity),
                          c))
            aimSince_ = now, ++shotsHere_;
        return trigger_.spent(ctx, *target->entity) ? Status::Failed : Status::Running;
    }

  private:
    // Pedals toward a forward speed and the wheels toward a heading. Held
    // against something it does not move: it backs off for a while, the
    // wheels the other way so that the nose still swings the right way.
    void drive(PlayerControl& c, float v, float want, float err, float band = 3) {
        if (backing_ > 0) {
            --backing_;
            c.reverse = v > -1.5f;
            c.steerRight = err < 0;
            c.steerLeft = err > 0;
            return;
        }
        c.throttle = want > 0 && v < want - std::min(0.3f, want * 0.5f);
        c.reverse = v > want + 0.8f;
        c.steerRight = err > band;
        c.steerLeft = err < -band;
        blocked_ = c.throttle && v < 0.15f ? blocked_ + 1 : 0;
        if (blocked_ > 90) backing_ = 100, blocked_ = 0;
    }
    static bool drivable(eng::Vec3 p) {
        const bool depot = p.x > -116 && p.x < -44 && p.z > -116 && p.z < -36;
        const bool road = (std::fabs(p.x + 80) < 4 || std::fabs(p.x + 40) < 4) && p.z > -116 && p.z < 0;
        return depot || road;
    }
    // The foe to fight next and where from, by the damage the tank would take
    // getting there and turning on it (the foe's own fire counts until it falls),
    // less what felling it saves: the gunship first when it reaches the tank.
    const Foe* choose(const Context& ctx, const std::vector<Foe>& foes, const eng::Transform& t) {
        replan_ = 300;
        const eng::Vec3 me = t.position();
        const Foe* best = nullptr;
        float bestScore = 1e30f;
        eng::Vec3 bestSpot;
        eng::PathQuery q;
        q.ignore = tank_;
        q.clearance = 1.8f;
        q.height = 1.0f;
        const float hereRate = fireAt(foes, nullptr, me);
        for (const Foe& f : foes) {
            std::vector<eng::Vec3> spots{me};
            for (float r : {f.range - 20, f.range - 8, f.range + 5, f.range + 12})
                for (int a = 0; a < 36; ++a) {
                    const float ang = static_cast<float>(a) * 10 / kDegrees;
                    spots.push_back({f.aim.x + std::sin(ang) * r, me.y, f.aim.z + std::cos(ang) * r});
                }
            const float killValue = (f.aim - me).length() < f.range + 3 ? threat(f) * 8 : 0;
            for (const eng::Vec3& p : spots) {
                const bool here = flat(p, me) < 0.1f;
                if (!here && !drivable(p)) continue;
                bool tried = false;
                for (const eng::Vec3& g : givenUp_)
                    tried = tried || flat(g, p) < 4;
                if (tried) continue;
                if (flat(p, f.aim) > f.range + 45) continue;  // too far to hit
                if (!clearShot(ctx, *tank_, p + eng::Vec3{0, 0.45f, 0}, f)) continue;
                if (!here && !eng::clearBetween(ctx.world, me, p, q)) continue;
                const float travel = flat(me, p) / 2.5f;
                const float arrive = here || flat(me, p) < 3 ? yawOf(t) : bearing(me, p);
                // The tank turns only by rolling: some 7 degrees a second.
                const float turn = std::fabs(turnTo(arrive, bearing(p, f.aim))) / 7 + 4;
                const float taken =
                    travel * std::max(hereRate, fireAt(foes, nullptr, p)) + turn * fireAt(foes, nullptr, p);
                // Every second spent is a second on the clock and under fire from
                // someone: a far place out of reach is not worth a long drive.
                float score = taken + (travel + turn) - killValue + (f.entity == target_ ? -3 : 0);
                if (score < bestScore) bestScore = score, best = &f, bestSpot = p;
            }
        }
        if (best) {
            if (best->entity != target_) trigger_.shots = 0, aiming_ = false;
            target_ = best->entity;
            spot_ = bestSpot;
        }
        return best;
    }
    static float threat(const Foe& f) { return f.flies ? 3.4f : 2.0f; }  // damage a second in reach
    static float fireAt(const std::vector<Foe>& foes, const Foe* except, eng::Vec3 p) {
        float n = 0;
        for (const Foe& o : foes)
            if (&o != except && (o.aim - p).length() < o.range + 2) n += threat(o);
        return n;
    }

    eng::Entity* tank_;
    int objective_;
    const eng::Entity* target_ = nullptr;  // compared, never followed
    eng::Vec3 spot_;
    int replan_ = 0;
    Trigger trigger_;
    bool aiming_ = false;
    float aimSince_ = 0;
    int shotsHere_ = 0;               // fired from this place at this foe
    std::vector<eng::Vec3> givenUp_;  // places that gave no shot
    int blocked_ = 0;                 // frames with the throttle held and no way made
    int backing_ = 0;                 // frames left of backing off
    Tracks tracks_;
};

// Boards first when the player is not aboard yet, then plays the fight.
class Aboard : public Step {
  public:
    Aboard(std::unique_ptr<Step> board, std::unique_ptr<Step> then)
        : board_(std::move(board)), then_(std::move(then)) {}
    std::string name() const override { return (boarded_ ? then_ : board_)->name(); }
    Status tick(Context& ctx, PlayerControl& c) override {
        if (!boarded_) {
            Status s = board_->tick(ctx, c);
            if (s != Status::Done) return s;
            boarded_ = true;
            return Status::Running;
        }
        return then_->tick(ctx, c);
    }

  private:
    std::unique_ptr<Step> board_, then_;
    bool boarded_ = false;
};

// The mission brings the tank to its spot (its marker names vehicle 2).
bool bringsTank(const eng::Entity& objective) {
    const eng::Entity* root = objective.parent();
    const LevelStats* stats = root ? root->get<LevelStats>() : nullptr;
    if (!stats) return false;
    for (const auto& m : stats->otherVehiclePos)
        if (m && m->name() == "2") return true;
    return false;
}

bool anyFlyingLater(const eng::Entity& objective, int index) {
    const eng::Entity* root = objective.parent();
    const LevelStats* stats = root ? root->get<LevelStats>() : nullptr;
    if (!stats) return false;
    for (size_t i = static_cast<size_t>(index) + 1; i < stats->levelObjectives.size(); ++i)
        if (const eng::Entity* o = stats->levelObjectives[i].get();
            o && !o->getAllInChildren<EnemyHeliShooter>(true).empty())
            return true;
    return false;
}

}  // namespace

std::unique_ptr<Step> planVehicles(Context& ctx, eng::Entity& objective, int index) {
    auto* heli = ctx.world.findFirst<HeliController>(true);
    auto* tank = ctx.world.findFirst<TankController>(true);
    const bool tankMission = bringsTank(objective);
    // An empty first objective is done by getting aboard (the cars' are the driving plans').
    if (index == 0 && objective.children().empty()) {
        if (tankMission && tank) return std::make_unique<Board>(&tank->entity(), false);
        if (anyFlyingLater(objective, index) && heli) return std::make_unique<Board>(&heli->entity(), true);
        return nullptr;
    }
    if (objective.getAllInChildren<EnemyHeliShooter>(true).empty()) return nullptr;
    if (tankMission && tank) return std::make_unique<TankFight>(&tank->entity(), index);
    if (!heli) return nullptr;
    return std::make_unique<Aboard>(std::make_unique<Board>(&heli->entity(), true),
                                    std::make_unique<HeliFight>(&heli->entity(), index));
}

}  // namespace bot
