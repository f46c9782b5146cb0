/*
 * Turns pedal and steering input into torque, brake and steer angle on a car's wheels each fixed
 * step, and moves a chase camera after the car each frame. The controller collects its wheels at
 * start, searches again when one is lost, then picks motor or brake from the input and the signed
 * forward speed and shares the result out. Its wheel search and wheelList() fill the same scratch
 * vector, so the search has to finish before the list is taken. The camera keeps a heading of its
 * own that trails the car's, and a flag that decides between jumping into place and easing there.
 */
#include "platform/kits/vehicle.h"
#include "platform/kits/camera.h"

#include "platform/input/input.h"

namespace eng {
namespace {
// Brings an angle into [-180, 180). fmod keeps the sign of its input, hence the added turn: -190
// becomes -10, then 350, and returns 170. 180 itself returns -180.
float wrapDegrees(float a) {
    a = std::fmod(a + 180.0f, 360.0f);
    if (a < 0) a += 360.0f;
    return a - 180.0f;
}

// The share of the remaining gap to close in dt: sharpness 6 over 1/60 s gives about 0.095. Being
// exponential, two half steps leave the same gap as one whole step.
float ease(float sharpness, float dt) {
    return sharpness > 0 ? 1 - std::exp(-sharpness * dt) : 1;
}

Body* bodyOf(const Entity& e) {
    return e.getInParent<Body>();
}
}  // namespace

// ------------------------------------------------------------------ the car

// Sized for every wheel the car has, switched on or not, so its first step in play
// grows nothing.
void CarController::onLoad() {
    entity().getAllInChildrenInto(wheelScratch_, true);
    // Either list may feed the scratch vector, so the longer one sets its capacity.
    const size_t n = std::max(wheelScratch_.size(), wheels.size());
    wheelScratch_.clear();
    wheelScratch_.reserve(n);
    found_.reserve(n);
}

void CarController::onStart() {
    findWheels();
}

void CarController::findWheels() {
    found_.clear();
    entity().getAllInChildrenInto(wheelScratch_);
    for (WheelCollider* w : wheelScratch_)
        found_.emplace_back(w);
}

// The returned vector is overwritten by the next call and by findWheels(), so don't hold on to it.
// A wheels list whose entries are all gone gives an empty result, not the found wheels.
const std::vector<WheelCollider*>& CarController::wheelList() const {
    std::vector<WheelCollider*>& out = wheelScratch_;  // kept between steps: no allocation a step
    out.clear();
    if (!wheels.empty()) {
        for (auto& w : wheels)
            if (WheelCollider* wc = w.get()) out.push_back(wc);
        return out;
    }
    for (auto& h : found_)
        if (WheelCollider* wc = h.get()) out.push_back(wc);
    return out;
}

float CarController::speed() const {
    Body* b = bodyOf(entity());
    // Metres per second to km/h: 10 m/s reads 36.
    return b ? b->velocity().length() * 3.6f : 0;
}

float CarController::forwardSpeed() const {
    Body* b = bodyOf(entity());
    return b ? dot(b->velocity(), transform().forward()) * 3.6f : 0;
}

void CarController::onFixedStep() {
    // A handle that no longer resolves means a wheel has gone, which starts a new search.
    bool lost = false;
    for (auto& h : found_)
        lost = lost || !h.get();
    if (wheels.empty() && (found_.empty() || lost)) findWheels();
    const std::vector<WheelCollider*>& list = wheelList();
    if (list.empty()) return;
    float dt = static_cast<float>(world().clock().fixedDt());
    float throttle = 0, reverse = 0, steer = 0;
    if (canControl) {
        Input& in = world().service<Input>();
        if (useButtons) {
            throttle = in.button("Throttle") ? 1.0f : 0.0f;
            reverse = in.button("Reverse") ? 1.0f : 0.0f;
            // Right wins when both are held. The axis below steers only if the buttons leave 0.
            steer = in.button("SteerRight") ? 1.0f : in.button("SteerLeft") ? -1.0f : 0.0f;
        }
        if (useAxes) {
            float v = clampf(in.axis(throttleAxis), -1, 1);
            throttle = std::max(throttle, v > 0 ? v : 0.0f);
            reverse = std::max(reverse, v < 0 ? -v : 0.0f);
            if (steer == 0) steer = clampf(in.axis(steerAxis), -1, 1);
        }
    }
    // Only the pedals read the speed; a parked car is not asked for it every step.
    const float ahead = canControl ? forwardSpeed() : 0;
    // One pedal, two meanings: at 20 km/h forward a full reverse gives 6000 of brake, and once the
    // speed is down to 1 km/h it gives -800 of motor instead. Throttle wins if both are pressed.
    float motor = 0, brake = 0;
    if (!canControl) {
        brake = brakeTorque;
    } else if (throttle > 0 && ahead < -1) {
        brake = brakeTorque * throttle;  // rolling back: stop before driving on
    } else if (throttle == 0 && reverse > 0 && ahead > 1) {
        brake = brakeTorque * reverse;
    } else if (throttle > 0) {
        // At top speed the motor just stops pushing; no brake is applied.
        motor = ahead < topSpeed ? motorTorque * throttle : 0;
    } else if (reverse > 0) {
        motor = -ahead < reverseTopSpeed ? -reverseTorque * reverse : 0;
    } else {
        brake = rollingBrake;
    }
    float target = steer * maxSteerAngle;
    // At 150 degrees per second and a 0.02 s step the angle moves at most 3 degrees, so full lock
    // from centre takes ten steps.
    if (steerSpeed > 0)
        steer_ += clampf(target - steer_, -steerSpeed * dt, steerSpeed * dt);
    else
        steer_ = target;

    size_t n = list.size();
    size_t steering = static_cast<size_t>(std::clamp(steeringWheels, 0, static_cast<int>(n)));
    // Front and rear are told apart by the steering count alone, so the list's order matters.
    auto driven = [&](size_t i) {
        return drive == DriveWheels::All || (drive == DriveWheels::Front ? i < steering : i >= steering);
    };
    size_t drivenCount = 0;
    for (size_t i = 0; i < n; ++i)
        drivenCount += driven(i) ? 1 : 0;
    for (size_t i = 0; i < n; ++i) {
        WheelCollider& w = *list[i];
        // Torques are totals to share: 1600 over four driven wheels is 400 each, and a brake of
        // 6000 is 1500 on each of the four.
        w.motorTorque = driven(i) && drivenCount ? motor / static_cast<float>(drivenCount) : 0;
        w.brakeTorque = brake / static_cast<float>(n);
        w.steerAngle = i < steering ? steer_ : 0;
    }
}

void CarController::describe(Describe<CarController>& d) {
    d.field("wheels", &CarController::wheels);
    d.field("steeringWheels", &CarController::steeringWheels);
    d.field("drive", &CarController::drive);
    d.field("motorTorque", &CarController::motorTorque);
    d.field("reverseTorque", &CarController::reverseTorque);
    d.field("brakeTorque", &CarController::brakeTorque);
    d.field("rollingBrake", &CarController::rollingBrake);
    d.field("maxSteerAngle", &CarController::maxSteerAngle);
    d.field("steerSpeed", &CarController::steerSpeed);
    d.field("topSpeed", &CarController::topSpeed);
    d.field("reverseTopSpeed", &CarController::reverseTopSpeed);
    d.field("canControl", &CarController::canControl);
    d.field("useButtons", &CarController::useButtons);
    d.field("useAxes", &CarController::useAxes);
    d.field("throttleAxis", &CarController::throttleAxis);
    d.field("steerAxis", &CarController::steerAxis);
    d.property("speed", &CarController::speed);
    d.property("forwardSpeed", &CarController::forwardSpeed);
}
ENG_COMPONENT(CarController)

// --------------------------------------------------------------- the camera

void VehicleCamera::onStart() {
    refresh();
}

// Clearing placed_ makes place() skip its easing, so the zero dt doesn't matter.
void VehicleCamera::refresh() {
    placed_ = false;
    place(0);
}

void VehicleCamera::onLateFrame() {
    place(static_cast<float>(world().clock().dt()));
}

void VehicleCamera::place(float dt) {
    const Entity* car = playerCar.get();
    if (!car) return;
    const Transform& ct = car->transform();
    Vec3 f = ct.forward();
    f.y = 0;
    // Yaw 0 faces +z and 90 faces +x. A car pointing straight up or down has no flat heading, so
    // the last one is kept.
    float carHeading = f.lengthSquared() > 1e-8f ? std::atan2(f.x, f.z) * kRadToDeg : heading_;
    // The inner wrap turns the short way: from 170 to -170 the difference of -340 becomes 20.
    if (!placed_)
        heading_ = carHeading;
    else
        heading_ = wrapDegrees(heading_ + wrapDegrees(carHeading - heading_) * ease(turnSharpness, dt));
    Vec3 look = ct.position() + Vec3::up() * lookHeight;
    Vec3 wanted = ct.position() + Quat::euler({0, heading_, 0}) * Vec3{0, height, -distance};
    Vec3 pos = placed_ ? lerp(transform().position(), wanted, ease(followSharpness, dt)) : wanted;
    // Done after easing, so the eased position can't end up behind a wall. The next frame eases on
    // from the pulled-in place.
    if (avoidWalls) {
        Vec3 out = pos - look;
        float len = out.length();
        if (len > 1e-4f)
            pos = look +
                  out / len * clearCameraDistance(world(), look, out / len, len, wallMargin, wallLayers, car);
    }
    transform().setPosition(pos);
    transform().lookAt(look);
    placed_ = true;
}

void VehicleCamera::describe(Describe<VehicleCamera>& d) {
    d.field("playerCar", &VehicleCamera::playerCar);
    d.field("distance", &VehicleCamera::distance);
    d.field("height", &VehicleCamera::height);
    d.field("lookHeight", &VehicleCamera::lookHeight);
    d.field("followSharpness", &VehicleCamera::followSharpness);
    d.field("turnSharpness", &VehicleCamera::turnSharpness);
    d.field("avoidWalls", &VehicleCamera::avoidWalls);
    d.field("wallMargin", &VehicleCamera::wallMargin);
    d.field("wallLayers", &VehicleCamera::wallLayers);
    d.op("Refresh", &VehicleCamera::refresh);
}
ENG_COMPONENT(VehicleCamera)

}  // namespace eng
