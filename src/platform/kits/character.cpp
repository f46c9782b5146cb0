/*
 * Moves a capsule figure through the world with physics queries and keeps a camera behind it. In
 * each fixed step the motor turns the stick into a world direction relative to its camera, sets
 * speed and fall, lets move resolve the collisions, turns the figure and reports the resulting
 * motion to its receivers. The camera works in the late frame: rotate changes its angles, and
 * place works out the position from them and from the target. The two are linked both ways, as the
 * camera follows the figure while its heading decides which way "forward" on the stick points.
 */
#include "platform/kits/character.h"
#include "platform/kits/camera.h"

#include "platform/input/input.h"

namespace eng {
namespace {
// Brings an angle into -180 up to but not including 180: 190 becomes -170. fmod keeps the sign of
// its input, so -190 first gives -10, then 350 after the correction, and ends as 170.
float wrapDegrees(float a) {
    a = std::fmod(a + 180.0f, 360.0f);
    if (a < 0) a += 360.0f;
    return a - 180.0f;
}

// The heading of a rotation, in degrees about the vertical.
float yawOf(Quat q) {
    Vec3 f = q * Vec3::forward();
    return std::atan2(f.x, f.z) * kRadToDeg;
}
}  // namespace

// ---------------------------------------------------------- the character

void CharacterMotor::onCreate() {
    // An existing capsule is kept as it is. The default has its centre at half its height, which
    // puts the entity's position at the feet.
    if (!entity().get<CapsuleCollider>()) {
        auto* c = entity().add<CapsuleCollider>();
        c->radius = 0.3f;
        c->height = 1.8f;
        c->center = {0, 0.9f, 0};
    }
    Body* b = entity().get<Body>();
    if (!b) b = entity().add<Body>();
    // Set on an existing body too, because move places the transform itself and a simulated body
    // would be moved by the solver as well.
    b->kinematic = true;
}

CharacterMotor::Capsule CharacterMotor::capsule() const {
    Capsule c;
    const Transform& t = transform();
    Vec3 s = t.lossyScale();
    if (const auto* cap = entity().get<CapsuleCollider>()) {
        // A capsule cannot be stretched sideways, so the larger horizontal scale counts: radius
        // 0.3 at scale (2, 1, 1) gives 0.6. The height is held to at least two radii, where the
        // capsule is a sphere.
        c.radius = cap->radius * std::max(std::fabs(s.x), std::fabs(s.z));
        c.height = std::max(2 * c.radius, cap->height * std::fabs(s.y));
        c.centre = t.transformPoint(cap->center);
    } else {
        c.centre = t.position() + Vec3{0, c.height * 0.5f, 0};
    }
    // The queries work with the centre; move subtracts this offset at the end to get back to the
    // entity's position.
    c.offset = c.centre - t.position();
    return c;
}

QueryFilter CharacterMotor::filter(const Physics& p) const {
    QueryFilter f;
    f.layers = p.collidesWith(entity().layer());
    // Without this the figure's own collider would block its casts.
    f.ignore = &entity();
    return f;
}

bool CharacterMotor::walkable(Vec3 n) const {
    // The y of a unit normal is the cosine of the slope, so a limit of 45 degrees asks for about
    // 0.707. The small allowance keeps a slope right at the limit walkable, and the clamp at 90
    // keeps overhangs out.
    return n.y >= std::cos(clampf(slopeLimit, 0, 90) * kDegToRad) - 1e-4f;
}

Vec3 CharacterMotor::depenetrate(Physics& p, const Capsule& c, Vec3 pos) const {
    // Spawned or pushed into something: step out along the contact normals.
    QueryFilter f = filter(p);
    // The pushes of one round are added up without regard to each other, so the overlap is
    // measured again, at most three times. Overlaps under 0.001 are left alone. A figure wedged in
    // tightly may still overlap afterwards.
    for (int round = 0; round < 3; ++round) {
        std::vector<ContactPoint>& contacts = contacts_;
        p.capsuleOverlaps(pos, c.radius, c.height, f, contacts);
        float deepest = 0;
        for (const ContactPoint& cp : contacts)
            deepest = std::min(deepest, cp.separation);
        if (deepest > -1e-3f) break;
        for (const ContactPoint& cp : contacts)
            if (cp.separation < -1e-3f) pos += cp.normal * (-cp.separation);
    }
    return pos;
}

Vec3 CharacterMotor::slide(Physics& p, const Capsule& c, Vec3 pos, Vec3 delta, bool blockSteep) const {
    QueryFilter f = filter(p);
    // Each pass goes up to the next surface and turns what is left of the way along it. Four
    // passes handle corners; whatever remains after them is dropped.
    for (int i = 0; i < 4; ++i) {
        float len = delta.length();
        if (len < 1e-6f) break;
        Vec3 dir = delta / len;
        auto hit = p.castCapsule(pos, c.radius, c.height, dir, len + skinWidth, f);
        if (!hit) {
            pos += delta;
            break;
        }
        // Stops skinWidth short of the surface so that the next cast does not begin in contact.
        // With a length of 0.5, a skin of 0.02 and a hit at 0.3, it travels 0.28 and has 0.22
        // left.
        float travel = std::max(0.0f, hit->distance - skinWidth);
        pos += dir * travel;
        Vec3 rest = dir * (len - travel);
        Vec3 n = hit->normal;
        // With the normal laid flat, a level movement stays level after the projection below. The
        // true normal of a steep slope would turn part of the walk upwards.
        if (blockSteep && !walkable(n)) {
            // A wall or a steep slope stops the walk without lifting it.
            Vec3 flat{n.x, 0, n.z};
            if (flat.lengthSquared() > 1e-8f) n = flat.normalized();
        }
        // Takes out the part that points into the surface: (1, 0, 1) against a normal of (-1, 0,
        // 0) becomes (0, 0, 1).
        delta = rest - n * dot(rest, n);
    }
    return pos;
}

void CharacterMotor::onLoad() {
    // The lists its steps fill, sized now: a figure first switched on in play allocates nothing.
    constexpr size_t kRoom = 16;
    contacts_.reserve(kRoom);
    receivers_.reserve(kRoom);
    camerasFound_.reserve(kRoom);
    receiversFound_.reserve(kRoom);
    world().findAllInto(camerasFound_);  // the world learns which lists hold cameras
    camerasFound_.clear();
}

void CharacterMotor::refreshLinks() {
    double now = world().clock().time();
    // The searches run at most once a second of world time, so a new camera or receiver may take
    // that long to be noticed.
    if (now < nextLookup_) return;
    nextLookup_ = now + 1.0;
    foundCamera_.reset();
    // A camera set by hand wins; the search only fills in when there is none.
    if (!camera.get()) {
        world().findAllInto(camerasFound_);
        for (FollowCamera* fc : camerasFound_)
            if (fc->target.get() == &entity()) {
                foundCamera_ = Handle<Entity>(&fc->entity());
                break;
            }
    }
    receivers_.clear();
    entity().getAllInChildrenInto(receiversFound_);
    for (MotionReceiver* r : receiversFound_)
        if (auto* c = dynamic_cast<Component*>(r)) receivers_.emplace_back(c);
}

Vec3 CharacterMotor::heading(Vec2 in) const {
    const Entity* cam = camera.get() ? camera.get() : foundCamera_.get();
    Vec3 fwd = Vec3::forward(), right = Vec3::right();
    if (cam) {
        Vec3 f = cam->transform().forward();
        f.y = 0;
        // A camera looking straight up or down has no level direction, so the world axes stay in
        // use.
        if (f.lengthSquared() > 1e-8f) {
            fwd = f.normalized();
            right = cross(Vec3::up(), fwd);
        }
    }
    // Both axes are level unit vectors at right angles, so the result is as long as the stick
    // input.
    return right * in.x + fwd * in.y;
}

Vec3 CharacterMotor::move(Vec3 delta) {
    // A NaN or infinity would otherwise reach the transform, and every later step would start from
    // it.
    if (!std::isfinite(delta.x) || !std::isfinite(delta.y) || !std::isfinite(delta.z)) return {};
    Physics& p = world().service<Physics>();
    Capsule c = capsule();
    Vec3 start = c.centre;
    Vec3 pos = depenetrate(p, c, start);
    Vec3 flat{delta.x, 0, delta.z};
    bool wasGrounded = grounded_;
    float up = 0;
    // Steps are climbed by lifting first, walking at that height and coming down again below. A
    // low ceiling shortens the lift. In the air or without a level movement there is no lift.
    if (wasGrounded && flat.lengthSquared() > 1e-12f && stepOffset > 0) {
        auto hit = p.castCapsule(pos, c.radius, c.height, Vec3::up(), stepOffset + skinWidth, filter(p));
        up = hit ? std::max(0.0f, hit->distance - skinWidth) : stepOffset;
        pos.y += up;
    }
    pos = slide(p, c, pos, flat, true);
    if (delta.y > 0) pos = slide(p, c, pos, {0, delta.y, 0}, false);
    float fall = std::max(0.0f, -delta.y);
    // Takes back the lift, adds the fall and, if the figure stood on the ground, reaches
    // groundSnap further to hold it on slopes going down. A figure standing still has no lift or
    // fall, so it stays grounded only with a groundSnap above 0.
    float down = up + fall + (wasGrounded ? groundSnap : 0);
    // Standing is proved anew on each move, by a downward hit on a walkable surface.
    grounded_ = false;
    if (down > 0) {
        auto hit = p.castCapsule(pos, c.radius, c.height, -Vec3::up(), down + skinWidth, filter(p));
        if (hit) {
            float travel = std::max(0.0f, hit->distance - skinWidth);
            pos.y -= travel;
            if (walkable(hit->normal)) {
                grounded_ = true;
            } else {
                // Too steep to stand on: what is left of the fall slides down it.
                float left = std::max(0.0f, up + fall - travel);
                Vec3 along = Vec3{0, -left, 0} - hit->normal * dot(Vec3{0, -left, 0}, hit->normal);
                pos = slide(p, c, pos, along, false);
            }
        } else {
            // Nothing below: groundSnap is left out, so it only pulls towards ground that is
            // really there. With a lift of 0.3, a fall of 0.01 and a snap of 0.2, the cast covers
            // 0.51 but the figure sinks 0.31.
            pos.y -= up + fall;
        }
    }
    transform().setPosition(pos - c.offset);
    // Measured from before depenetrate, so a push out of a wall counts as movement too.
    return pos - start;
}

void CharacterMotor::onFixedStep() {
    float dt = static_cast<float>(world().clock().fixedDt());
    refreshLinks();
    Input& in = world().service<Input>();
    if (readAxes) input_ = {in.axis(horizontalAxis), in.axis(verticalAxis)};
    Vec2 stick = input_;
    // A diagonal of (1, 1) is scaled to about (0.71, 0.71), so it is no faster than straight
    // ahead. Shorter input is kept and gives a slower walk.
    if (stick.length() > 1) stick = stick / stick.length();
    Vec3 wish = heading(stick);
    float amount = std::min(1.0f, wish.length());
    bool running = amount > 1e-3f && ((!runButton.empty() && in.button(runButton)) || amount >= runThreshold);
    float speed = (running ? runSpeed : walkSpeed) * amount;
    Vec3 horizontal = amount > 1e-4f ? wish.normalized() * speed : Vec3{};
    Physics& p = world().service<Physics>();
    // fallSpeed_ counts downwards, so gravity with a negative y makes it grow.
    if (grounded_)
        fallSpeed_ = 0;
    else
        fallSpeed_ -= p.gravity().y * gravityScale * dt;
    Vec3 moved = move(horizontal * dt + Vec3{0, -fallSpeed_ * dt, 0});
    if (grounded_) fallSpeed_ = 0;

    float turn = 0;
    if (amount > 1e-3f) {
        float current = yawOf(transform().rotation());
        float want = std::atan2(wish.x, wish.z) * kRadToDeg;
        // Wrapped so the figure turns the short way: from 170 to -170 it is 20 degrees, not -340.
        float diff = wrapDegrees(want - current);
        float stepDeg = clampf(diff, -turnSpeed * dt, turnSpeed * dt);
        transform().setRotation(Quat::euler({0, current + stepDeg, 0}));
        // The turn still to go after this step, as a share of a half circle: 90 wanted and 10 done
        // gives 80 / 180, about 0.44.
        turn = clampf((diff - stepDeg) / 180.0f, -1, 1);
    }
    motion_.input = stick;
    motion_.velocity = dt > 0 ? moved / dt : Vec3{};
    // Taken from the movement that really happened, so a figure running against a wall reports
    // almost none.
    motion_.forward = runSpeed > 0 ? clampf(Vec3{moved.x, 0, moved.z}.length() / dt / runSpeed, 0, 1) : 0;
    motion_.turn = turn;
    motion_.grounded = grounded_;
    motion_.running = running;
    // The list can be up to a second old, so each handle is checked again before the call.
    for (auto& h : receivers_)
        if (Component* c = h.get(); c && c->activeAndEnabled())
            dynamic_cast<MotionReceiver*>(c)->onCharacterMotion(motion_);
}

void CharacterMotor::describe(Describe<CharacterMotor>& d) {
    d.field("walkSpeed", &CharacterMotor::walkSpeed);
    d.field("runSpeed", &CharacterMotor::runSpeed);
    d.field("runThreshold", &CharacterMotor::runThreshold);
    d.field("turnSpeed", &CharacterMotor::turnSpeed);
    d.field("slopeLimit", &CharacterMotor::slopeLimit);
    d.field("stepOffset", &CharacterMotor::stepOffset);
    d.field("skinWidth", &CharacterMotor::skinWidth);
    d.field("groundSnap", &CharacterMotor::groundSnap);
    d.field("gravityScale", &CharacterMotor::gravityScale);
    d.field("camera", &CharacterMotor::camera);
    d.field("readAxes", &CharacterMotor::readAxes);
    d.field("horizontalAxis", &CharacterMotor::horizontalAxis);
    d.field("verticalAxis", &CharacterMotor::verticalAxis);
    d.field("runButton", &CharacterMotor::runButton);
    d.property("grounded", &CharacterMotor::grounded);
    d.property("velocity", &CharacterMotor::velocity);
    d.op("Move", &CharacterMotor::moveOp);
    d.op("SetMoveInput", &CharacterMotor::setMoveInputOp);
}
ENG_COMPONENT(CharacterMotor)

// ------------------------------------------------------------- the camera

Vec3 FollowCamera::pivot() const {
    const Entity* t = target.get();
    // The offset is added along the world axes and does not turn with the target.
    return t ? t->transform().position() + pivotOffset : transform().position();
}

void FollowCamera::rotate(float yawInput, float pitchInput) {
    // The input is not scaled by the frame time, so it counts as an amount per call. The yaw wraps
    // while the pitch stops at its limits, and the camera itself moves only at the next place.
    yaw = wrapDegrees(yaw + yawInput * lookSpeed);
    pitch = clampf(pitch - pitchInput * lookSpeed, minPitch, maxPitch);
}

void FollowCamera::onStart() {
    if (const Entity* t = target.get()) yaw = yawOf(t->transform().rotation());
    snap();
}

void FollowCamera::snap() {
    // A negative value tells place to take the full distance at once instead of easing towards it.
    current_ = -1;
    place(0);
}

void FollowCamera::onLateFrame() {
    if (!cameraMovement || !target.get()) return;
    if (readLookAxes) {
        Input& in = world().service<Input>();
        rotate(in.axis(lookXAxis), in.axis(lookYAxis));
    }
    place(static_cast<float>(world().clock().dt()));
}

void FollowCamera::place(float dt) {
    const Entity* t = target.get();
    if (!t) return;
    // Clamped here as well, since pitch is also an open field that can be set without rotate.
    pitch = clampf(pitch, minPitch, maxPitch);
    float want = std::max(0.0f, distance);
    if (current_ < 0 || zoomSharpness <= 0)
        current_ = want;
    else
        current_ += (want - current_) * (1 - std::exp(-zoomSharpness * dt));
    Quat rot = Quat::euler({pitch, yaw, 0});
    Vec3 back = -(rot * Vec3::forward());
    // The sign goes into the direction and the size into over, because the wall test needs a
    // length that is not negative.
    Vec3 side = rot * Vec3::right() * (sideOffset < 0 ? -1.0f : 1.0f);
    float over = std::fabs(sideOffset);
    // The shoulder point is swept to from the body's middle, so a wall at the
    // player's side cannot hold the sweep behind it already inside the wall.
    if (avoidWalls && over > 0)
        over = clearCameraDistance(world(), pivot(), side, over, wallMargin, wallLayers, t);
    Vec3 piv = pivot() + side * over;
    // The shortening by a wall stays in d and out of current_, so the camera is back at its full
    // distance as soon as the wall is gone.
    float d = current_;
    if (avoidWalls && d > 0) d = clearCameraDistance(world(), piv, back, d, wallMargin, wallLayers, t);
    transform().setPosition(piv + back * d);
    transform().setRotation(rot);
}

void FollowCamera::describe(Describe<FollowCamera>& d) {
    d.field("target", &FollowCamera::target);
    d.field("pivotOffset", &FollowCamera::pivotOffset);
    d.field("sideOffset", &FollowCamera::sideOffset);
    d.field("distance", &FollowCamera::distance);
    d.field("zoomSharpness", &FollowCamera::zoomSharpness);
    d.field("yaw", &FollowCamera::yaw);
    d.field("pitch", &FollowCamera::pitch);
    d.field("minPitch", &FollowCamera::minPitch);
    d.field("maxPitch", &FollowCamera::maxPitch);
    d.field("lookSpeed", &FollowCamera::lookSpeed);
    d.field("readLookAxes", &FollowCamera::readLookAxes);
    d.field("lookXAxis", &FollowCamera::lookXAxis);
    d.field("lookYAxis", &FollowCamera::lookYAxis);
    d.field("cameraMovement", &FollowCamera::cameraMovement);
    d.field("avoidWalls", &FollowCamera::avoidWalls);
    d.field("wallMargin", &FollowCamera::wallMargin);
    d.field("wallLayers", &FollowCamera::wallLayers);
    d.property("currentDistance", &FollowCamera::currentDistance);
    d.op("Rotate", &FollowCamera::rotate);
    d.op("Snap", &FollowCamera::snap);
}
ENG_COMPONENT(FollowCamera)

}  // namespace eng
