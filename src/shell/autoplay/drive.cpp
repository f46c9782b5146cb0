#include "shell/autoplay/drive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "combat/PlayerShootingControls.h"
#include "gameplay/mission/GameManager1.h"
#include "platform/kits/navigation.h"
#include "platform/kits/vehicle.h"
#include "platform/physics/physics.h"
#include "platform/scene/world.h"
#include "shell/autoplay/steps.h"
#include "vehicles/CarDamage.h"
#include "vehicles/CarEnterAnimation.h"

namespace bot {
namespace {

constexpr float kCruise = 55;     // km/h on a straight road
constexpr float kBraking = 4;     // m/s², what the bot plans to slow down by
constexpr float kLane = 2.5f;     // from the road's middle to the middle of a lane
constexpr float kStopWithin = 2;  // metres from a stopping point

float flat(eng::Vec3 a, eng::Vec3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

eng::Vec3 flatDir(eng::Vec3 from, eng::Vec3 to) {
    eng::Vec3 d{to.x - from.x, 0, to.z - from.z};
    const float l = d.length();
    return l > 1e-4f ? d * (1 / l) : eng::Vec3{0, 0, 1};
}

float yawOf(eng::Vec3 d) {
    return std::atan2(d.x, d.z) * kDegrees;
}

CarEnterAnimation* boardingOf(const Context& ctx) {
    auto all = ctx.world.findAll<CarEnterAnimation>();
    return all.empty() ? nullptr : all.front();
}

std::string where(eng::Vec3 p) {
    char b[64];
    std::snprintf(b, sizeof b, "(%.1f, %.1f)", static_cast<double>(p.x), static_cast<double>(p.z));
    return b;
}

}  // namespace

eng::Entity* drivenCar(const Context& ctx) {
    eng::Entity* p = ctx.director->activePlayer.get();
    auto* cc = p ? p->get<eng::CarController>() : nullptr;
    return cc && cc->canControl ? p : nullptr;
}

// ---------------------------------------------------------------- walking

void Walker::plan(Context& ctx, eng::Vec3 goal) {
    goal_ = goal;
    eng::PathQuery q;
    q.ignore = ctx.player;
    route_ = eng::findPath(ctx.world, ctx.player->transform().position(), goal, q);
    if (route_.empty()) route_ = {goal};  // nothing better known: straight, and re-planned if blocked
    next_ = 0;
    closest_ = 1e30f;
    sinceProgress_ = 0;
}

Step::Status Walker::walk(Context& ctx, eng::Vec3 goal, PlayerControl& c, float near) {
    if (route_.empty() || flat(goal, goal_) > 1) {
        replans_ = 0;
        plan(ctx, goal);
    }
    while (next_ < route_.size()) {
        const bool last = next_ + 1 == route_.size();
        if (!ctx.walkTo(route_[next_], c, last ? near : 1.0f)) break;
        if (last) return Step::Status::Done;
        ++next_;
        closest_ = 1e30f;
        sinceProgress_ = 0;
    }
    const float left = flat(route_[next_], ctx.player->transform().position());
    if (left < closest_ - 0.3f) closest_ = left, sinceProgress_ = 0;
    if (sinceProgress_ > 40 && sinceProgress_ < 80) {
        // Something in the way: a few steps sideways before looking for a way again.
        std::swap(c.moveX, c.moveY);
        c.moveX = -c.moveX;
    }
    if (++sinceProgress_ > 90) {
        if (++replans_ > 6) {
            ctx.note = "on foot, stuck at " + where(ctx.player->transform().position()) + " on the way to " +
                       where(goal);
            return Step::Status::Failed;
        }
        plan(ctx, goal);
    }
    return Step::Status::Running;
}

// ---------------------------------------------------------------- boarding

Step::Status Boarding::tick(Context& ctx, eng::Entity& car, PlayerControl& c) {
    if (drivenCar(ctx) == &car) return Step::Status::Done;
    CarEnterAnimation* entry = boardingOf(ctx);
    eng::Entity* door = findNamed(car, "DoorColliderCar");
    eng::Entity* stand = findNamed(car, "EnterPoint");
    if (!entry || !door || !stand) {
        ctx.note = "\"" + car.path() + "\" has no door to get in by";
        return Step::Status::Failed;
    }
    const bool inReach = shown(entry->carEnterButton.get()) && entry->car.get() == &car;
    auto retry = [&] {
        phase_ = Phase::Walk;
        frames_ = 0;
        if (++tries_ > 4) {
            ctx.note = "the door of \"" + car.path() + "\" never came in reach";
            return Step::Status::Failed;
        }
        return Step::Status::Running;
    };
    switch (phase_) {
        case Phase::Walk: {
            if (inReach) break;
            Step::Status s = walker_.walk(ctx, stand->transform().position(), c, 0.5f);
            if (s == Step::Status::Failed) return s;
            if (s == Step::Status::Done) phase_ = Phase::Face, frames_ = 0;
            return Step::Status::Running;
        }
        case Phase::Face:
            if (inReach) break;
            // A slow step toward the door turns the player to face it.
            ctx.walkTo(door->transform().position(), c, 0.05f);
            c.moveX *= 0.6f;
            c.moveY *= 0.6f;
            return ++frames_ > 90 ? retry() : Step::Status::Running;
        case Phase::Wait:
            // The door's sequence hides the player; if it never started, the press missed.
            if (++frames_ > 30 && !entry->enteringCar && ctx.player->activeInTree()) return retry();
            if (frames_ > 600) {
                ctx.note = "in \"" + car.path() + "\" but it never answered the pedals";
                return Step::Status::Failed;
            }
            return Step::Status::Running;
    }
    c.moveX = c.moveY = 0;
    c.enterCar = true;
    phase_ = Phase::Wait;
    frames_ = 0;
    return Step::Status::Running;
}

Step::Status Leaving::tick(Context& ctx, eng::Entity& car, PlayerControl& c) {
    auto* cc = car.get<eng::CarController>();
    if (!cc) return Step::Status::Failed;
    if (sincePress_ >= 0) {
        CarEnterAnimation* entry = boardingOf(ctx);
        // Still seated a second after the press: it did not take.
        if (++sincePress_ > 60 && entry && entry->seated()) sincePress_ = -1;
        return Step::Status::Running;
    }
    const float ahead = cc->forwardSpeed();
    if (cc->speed() < 0.8f) {
        c.exitCar = true;
        sincePress_ = 0;
    } else if (ahead > 1) {
        c.reverse = true;  // against the roll: the brake
    } else if (ahead < -1) {
        c.throttle = true;
    }
    return Step::Status::Running;
}

// ---------------------------------------------------------------- driving

namespace {

// A way over the roads' points from `from`, starting with `from`; straight to
// the goal when none is known.
std::vector<eng::Vec3> roadWay(Context& ctx, const eng::Entity& car, eng::Vec3 from, eng::Vec3 goal) {
    eng::PathQuery q;
    q.driving = true;
    q.ignore = &car;
    // Wide enough for the car and the corners its driver cuts; narrower only when nothing else is found.
    std::vector<eng::Vec3> way;
    for (float clearance : {1.6f, 1.1f, 0.5f}) {
        q.clearance = clearance;
        way = eng::findPath(ctx.world, from, goal, q);
        if (!way.empty()) break;
    }
    if (way.empty()) way = {goal};
    way.insert(way.begin(), from);
    return way;
}

// What a way costs in metres: its length, and more for every turn sharper than
// a right angle (the car backs round for it), the first from where the car points.
float wayCost(const std::vector<eng::Vec3>& way, eng::Vec3 heading) {
    float cost = 0;
    eng::Vec3 dir = heading;
    for (size_t i = 1; i < way.size(); ++i) {
        const float len = flat(way[i - 1], way[i]);
        if (len < 0.5f) continue;
        const eng::Vec3 d = flatDir(way[i - 1], way[i]);
        if (eng::dot(d, dir) < -0.2f) cost += 30;
        cost += len;
        dir = d;
    }
    return cost;
}

}  // namespace

void Driver::plan(Context& ctx, eng::Entity& car, eng::Vec3 goal) {
    goal_ = goal;
    const eng::Vec3 from = car.transform().position();
    const eng::Vec3 heading = flatDir({}, car.transform().forward());
    route_ = roadWay(ctx, car, from, goal);
    // Driving on a little first may spare a turn on the spot.
    eng::PathQuery q;
    q.ignore = &car;
    q.clearance = 1.1f;
    const eng::Vec3 ahead = from + heading * 10;
    if (eng::clearBetween(ctx.world, from, ahead, q)) {
        std::vector<eng::Vec3> on = roadWay(ctx, car, ahead, goal);
        on.insert(on.begin(), from);
        if (wayCost(on, heading) < wayCost(route_, heading)) route_ = on;
    }
    // Keep right: every corner between the ends moves onto the right-hand lanes of its two
    // legs, unless that brings a leg against something (a lamp beside a way off the road).
    std::vector<eng::Vec3> kept = route_;
    for (size_t i = 1; i + 1 < route_.size(); ++i) {
        const eng::Vec3 a = flatDir(route_[i - 1], route_[i]), b = flatDir(route_[i], route_[i + 1]);
        const eng::Vec3 na{a.z, 0, -a.x}, nb{b.z, 0, -b.x};
        const float k = 1 + eng::dot(na, nb);
        const eng::Vec3 right = route_[i] + (k > 0.3f ? (na + nb) * (kLane / k) : nb * kLane);
        if (eng::clearBetween(ctx.world, kept[i - 1], right, q) &&
            eng::clearBetween(ctx.world, right, route_[i + 1], q))
            kept[i] = right;
    }
    route_ = kept;
    leg_ = 0;
    stuck_ = waiting_ = 0;
}

float Driver::allowedSpeed(eng::Vec3 at, DriveGoal kind) const {
    float allowed = kCruise;
    float d = flat(at, route_[leg_ + 1]);
    for (size_t i = leg_ + 1; i < route_.size(); ++i) {
        float corner;  // km/h
        float margin = 0;
        if (i + 1 == route_.size()) {
            corner = kind == DriveGoal::Stop ? 0 : 30;
            margin = kind == DriveGoal::Stop ? kStopWithin : 0;
        } else {
            const eng::Vec3 a = flatDir(route_[i - 1], route_[i]), b = flatDir(route_[i], route_[i + 1]);
            const float turn = std::acos(std::clamp(eng::dot(a, b), -1.0f, 1.0f)) * kDegrees;
            corner = turn > 60 ? 20 : turn > 30 ? 30 : turn > 10 ? 45 : kCruise;
        }
        const float v = corner / 3.6f;
        allowed = std::min(allowed, std::sqrt(v * v + 2 * kBraking * std::max(0.0f, d - margin)) * 3.6f);
        if (i + 1 < route_.size()) d += flat(route_[i], route_[i + 1]);
        if (d > 120) break;
    }
    return allowed;
}

Step::Status Driver::drive(Context& ctx, eng::Entity& car, eng::Vec3 goal, PlayerControl& c, DriveGoal kind) {
    auto* cc = car.get<eng::CarController>();
    if (!cc) return Step::Status::Failed;
    if (route_.empty() || flat(goal, goal_) > 2) {
        replans_ = 0;
        plan(ctx, car, goal);
    }
    const eng::Transform& t = car.transform();
    const eng::Vec3 at = t.position();
    const eng::Vec3 fwd = flatDir({}, t.forward());
    const float ahead = cc->forwardSpeed();  // km/h

    if (kind == DriveGoal::Stop && flat(at, goal) < kStopWithin + 0.5f) {
        if (std::fabs(ahead) < 1) return Step::Status::Done;
        (ahead > 0 ? c.reverse : c.throttle) = true;
        return Step::Status::Running;
    }

    // Along the current leg; the next once this one is run or its end is near.
    auto projection = [&](size_t leg) {
        const eng::Vec3 a = route_[leg], b = route_[leg + 1];
        const eng::Vec3 ab{b.x - a.x, 0, b.z - a.z};
        const float len2 = std::max(ab.lengthSquared(), 1e-4f);
        return std::clamp(((at.x - a.x) * ab.x + (at.z - a.z) * ab.z) / len2, 0.0f, 1.0f);
    };
    while (leg_ + 2 < route_.size() && (projection(leg_) >= 1 || flat(at, route_[leg_ + 1]) < 4))
        ++leg_;
    // Pursue a point a little ahead along the way.
    const float speedMs = std::fabs(ahead) / 3.6f;
    float look = std::clamp(speedMs * 0.9f, 5.0f, 14.0f);
    const float tp = projection(leg_);
    eng::Vec3 aim = lerp(route_[leg_], route_[leg_ + 1], tp);
    for (size_t i = leg_ + 1; i < route_.size(); ++i) {
        const float seg = flat(aim, route_[i]);
        if (seg >= look || i + 1 == route_.size()) {
            aim = seg >= look ? lerp(aim, route_[i], look / std::max(seg, 1e-3f)) : route_[i];
            break;
        }
        look -= seg;
        aim = route_[i];
    }
    const float error = std::remainder(yawOf(flatDir(at, aim)) - yawOf(fwd), 360.0f);

    auto& physics = ctx.world.service<eng::Physics>();
    eng::QueryFilter f;
    f.ignore = &car;
    const eng::Vec3 side{fwd.z, 0, -fwd.x};
    // The nearest thing within `reach` straight ahead (or behind) of the car's nose (or tail).
    auto clearance = [&](float dir, float reach, bool movingOnly) {
        float nearest = 1e30f;
        for (float s : {-0.8f, 0.0f, 0.8f}) {
            const eng::Vec3 from = at + fwd * (2.2f * dir) + side * s + eng::Vec3{0, 0.2f, 0};
            if (auto hit = physics.castLine(from, from + fwd * (reach * dir), f);
                hit && (hit->body || !movingOnly))
                nearest = std::min(nearest, hit->distance);
        }
        return nearest;
    };

    if (reversing_ > 0) {
        c.reverse = true;
        (reverseSteer_ > 0 ? c.steerRight : c.steerLeft) = true;
        // Backed round far enough, or about to back into something: forward again on a fresh way.
        const bool turned = backingRound_ && std::fabs(error) < 60;
        if (--reversing_ == 0 || turned || clearance(-1, 1.5f, false) < 1e29f) {
            reversing_ = 0;
            backingRound_ = false;
            plan(ctx, car, goal);
        }
        return Step::Status::Running;
    }
    // Facing away from the way at a crawl: back round rather than drive a wide loop.
    if (std::fabs(error) > 110 && std::fabs(ahead) < 8 && clearance(-1, 3, false) > 1e29f) {
        reversing_ = 90;
        backingRound_ = true;
        reverseSteer_ = error > 0 ? -1.0f : 1.0f;
        return Step::Status::Running;
    }

    float allowed = allowedSpeed(at, kind);
    if (std::fabs(error) > 45) allowed = std::min(allowed, 15.0f);
    // Whatever moves ahead (the street's cars, the convoy): slow down, wait for it.
    const float blocked = clearance(1, 5 + speedMs * speedMs / (2 * kBraking) + speedMs * 0.5f, true);
    if (blocked < 1e29f) {
        allowed = std::min(allowed, std::max(0.0f, (blocked - 4) * 2.5f));
        if (++waiting_ > 360) {  // it does not move on: back off and go round
            waiting_ = 0;
            reversing_ = 60;
            reverseSteer_ = error > 0 ? -1.0f : 1.0f;
        }
    } else {
        waiting_ = 0;
    }

    if (ahead < allowed - 2) {
        c.throttle = true;
    } else if (ahead > allowed + 4 && ahead > 1) {
        c.reverse = true;  // against the roll: the brake
    }
    // The steering follows the buttons at its own pace: hold the side it must still turn to.
    const float want = std::clamp(error * 1.2f, -cc->maxSteerAngle, cc->maxSteerAngle);
    const float now = cc->steering();
    if (want > now + 0.5f)
        c.steerRight = true;
    else if (want < now - 0.5f)
        c.steerLeft = true;
    else if (std::fabs(want) > 2)
        (want > 0 ? c.steerRight : c.steerLeft) = true;

    // Pressing on without moving: a wall or a car's side. Back out turning away, then look again.
    if (c.throttle && std::fabs(ahead) < 3 && blocked > 1e29f)
        ++stuck_;
    else
        stuck_ = std::max(0, stuck_ - 2);
    if (stuck_ > 75) {
        stuck_ = 0;
        if (++replans_ > 8) {
            ctx.note = "the car is stuck at " + where(at) + " on the way to " + where(goal);
            return Step::Status::Failed;
        }
        reversing_ = 80;
        reverseSteer_ = error > 0 ? -1.0f : 1.0f;
    }
    return Step::Status::Running;
}

// ---------------------------------------------------------------- shooting

Step::Status Marksman::tick(Context& ctx, eng::Entity& objective, PlayerControl& c) {
    auto* shooter = ctx.player->get<PlayerShootingControls>();
    eng::Entity* cam = camera(ctx);
    if (!shooter || !cam) {
        ctx.note = "the player has no gun or there is no camera";
        return Step::Status::Failed;
    }
    // The rifle while it has rounds: the launcher's second of delay misses a moving car.
    const int weapon =
        firstWithRounds(ctx, {PlayerShootingControls::kRifle, PlayerShootingControls::kMachineGun,
                              PlayerShootingControls::kLauncher});
    if (!weaponInHand(ctx, c, weapon, drawWait_)) return Step::Status::Running;
    std::vector<CarDamage*> cars;
    for (CarDamage* d : objective.getAllInChildren<CarDamage>())
        if (!d->dead) cars.push_back(d);
    if (cars.empty()) return Step::Status::Running;  // the director re-checks a second after the last

    auto& physics = ctx.world.service<eng::Physics>();
    eng::QueryFilter f;
    f.layers = static_cast<eng::LayerMask>(shooter->layerMask);
    const eng::Vec3 eye = cam->transform().position();
    // A little ahead of where it is: the turn of the camera lags it by a frame or two.
    auto aimPoint = [](const CarDamage* d) {
        eng::Vec3 p = d->transform().position() + eng::Vec3{0, 0.7f, 0};
        if (auto* b = d->entity().get<eng::Body>()) p = p + b->velocity() * 0.05f;
        return p;
    };
    auto inSight = [&](const CarDamage* d) {
        auto hit = physics.castLine(eye, aimPoint(d), f);
        return !hit || &hit->root() == &d->entity();
    };
    CarDamage* target = nullptr;
    for (CarDamage* d : cars)
        if (&d->entity() == target_.get() && inSight(d)) target = d;
    if (!target) {
        // The nearest in sight; none in sight: the nearest, to be ready when it comes round.
        float best = 1e30f;
        bool bestSeen = false;
        for (CarDamage* d : cars) {
            const bool seen = inSight(d);
            const float dist = (d->transform().position() - eye).length();
            if ((seen && !bestSeen) || (seen == bestSeen && dist < best))
                best = dist, bestSeen = seen, target = d;
        }
    }
    target_ = eng::Handle<eng::Entity>(&target->entity());
    const bool aimed = ctx.aimAt(aimPoint(target), c, 2.0f);
    if (!aimed) return Step::Status::Running;
    // Fire only when the shot itself, from the camera along its view, would strike one of them.
    if (auto hit = physics.castRay(eye, cam->transform().forward(), 250, f)) {
        for (CarDamage* d : cars)
            if (&hit->root() == &d->entity()) c.fire = true;
    }
    return Step::Status::Running;
}

}  // namespace bot
