#pragma once
// The third-person character kit: a capsule character that walks and runs
// relative to a camera, keeps to the ground and to slopes and stops at walls;
// and the camera that orbits it.
#include <cmath>
#include <string>
#include <vector>

#include "platform/physics/physics.h"

namespace eng {

// The character's movement in a step, for whatever animates it.
struct CharacterMotion {
    Vec2 input;         // -1..1 on both axes
    Vec3 velocity;      // world units per second
    float forward = 0;  // 0 standing, 1 at run speed
    float turn = 0;     // -1..1: how far the heading still has to turn, left negative
    bool grounded = false;
    bool running = false;
};

// Implemented by a component on the character (or below it) that plays the
// movement on an animator; it is told after each of the character's steps.
// New receivers are picked up within a second.
class FollowCamera;

class MotionReceiver {
  public:
    virtual ~MotionReceiver() = default;
    virtual void onCharacterMotion(const CharacterMotion& motion) = 0;
};

// Moves its object as a capsule: collide and slide against what its layer
// collides with, step up small ledges, snap down onto the ground, slide off
// slopes steeper than slopeLimit. Uses the CapsuleCollider on its object
// (adding one if there is none) and makes the object's Body kinematic (adding
// one) so that triggers and bodies meet it.
class CharacterMotor : public Component {
  public:
    float walkSpeed = 2;
    float runSpeed = 5;
    float runThreshold = 0.9f;  // stick length from which it runs
    float turnSpeed = 540;      // degrees per second
    float slopeLimit = 45;      // degrees
    float stepOffset = 0.3f;
    float skinWidth = 0.02f;
    float groundSnap = 0.3f;  // how far down it follows the ground while walking
    float gravityScale = 1;
    // Movement is relative to this object's heading; unset: the follow camera
    // of this character (looked up about once a second), else world axes.
    Ref<Entity> camera;
    // Read the movement from these axes each step; off: from setMoveInput().
    bool readAxes = true;
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    std::string runButton = "Run";

    void setMoveInput(Vec2 input) {
        input_ = std::isfinite(input.x) && std::isfinite(input.y) ? input : Vec2{};
    }
    Vec2 moveInput() const { return input_; }
    // Moves by delta at once, colliding and sliding; returns how far it got.
    Vec3 move(Vec3 delta);
    bool grounded() const { return grounded_; }
    Vec3 velocity() const { return motion_.velocity; }
    const CharacterMotion& motion() const { return motion_; }

    static void describe(Describe<CharacterMotor>& d);

  protected:
    void onCreate() override;
    void onLoad() override;
    void onFixedStep() override;

  private:
    struct Capsule {
        Vec3 centre;
        float radius = 0.3f, height = 1.8f;
        Vec3 offset;  // from the object's position to the centre
    };
    Capsule capsule() const;
    QueryFilter filter(const Physics& p) const;
    Vec3 slide(Physics& p, const Capsule& c, Vec3 pos, Vec3 delta, bool blockSteep) const;
    Vec3 depenetrate(Physics& p, const Capsule& c, Vec3 pos) const;
    mutable std::vector<ContactPoint> contacts_;  // depenetrate's, kept between steps
    bool walkable(Vec3 normal) const;
    Vec3 heading(Vec2 input) const;
    void moveOp(Vec3 delta) { move(delta); }
    void setMoveInputOp(float x, float y) { setMoveInput({x, y}); }

    void refreshLinks();

    Vec2 input_;
    bool grounded_ = false;
    float fallSpeed_ = 0;
    CharacterMotion motion_;
    // Looked up now and then rather than every step: searching the scene is not cheap.
    Handle<Entity> foundCamera_;
    std::vector<Handle<Component>> receivers_;
    // Lists of the lookups, kept so that a lookup need not allocate.
    std::vector<FollowCamera*> camerasFound_;
    std::vector<MotionReceiver*> receiversFound_;
    double nextLookup_ = -1;
};

// Orbits a target from look input at a distance, pulled in by walls. With
// cameraMovement off it stays where it is.
class FollowCamera : public Component {
  public:
    Ref<Entity> target;
    Vec3 pivotOffset{0, 1.5f, 0};  // the point orbited, above the target's position
    float sideOffset = 0;          // the view's pivot moved this far to its right: over the shoulder
    float distance = 4;
    float zoomSharpness = 8;  // how quickly it reaches a new distance, per second; 0: at once
    float yaw = 0;            // degrees about the vertical
    float pitch = 15;         // degrees, positive looks down
    float minPitch = -40, maxPitch = 70;
    // Degrees per unit of look input; look input is a per-frame amount, as mouse motion is.
    float lookSpeed = 2;
    bool readLookAxes = true;
    std::string lookXAxis = "Mouse X";
    std::string lookYAxis = "Mouse Y";
    bool cameraMovement = true;
    bool avoidWalls = true;
    float wallMargin = 0.2f;
    LayerMask wallLayers = kQueryDefaultLayers;

    // Turns by look input (scaled by lookSpeed) on top of this frame's axes.
    void rotate(float yawInput, float pitchInput);
    // Places the camera now, without easing the distance.
    void snap();
    Vec3 pivot() const;
    float currentDistance() const { return current_; }

    static void describe(Describe<FollowCamera>& d);

  protected:
    void onStart() override;
    void onLateFrame() override;

  private:
    void place(float dt);
    float current_ = -1;
};

}  // namespace eng
