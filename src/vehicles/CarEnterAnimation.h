#pragma once
// Moves the player between walking and driving. A ray ahead of the player
// finds vehicle doors and shows the matching enter button; a car is entered
// through a timed door sequence played by a driver figure, the tank and the
// helicopter at once and for good. It also switches cameras, control groups
// and the minimap target, tells the director what the player controls, and
// keeps the locked car behind its buy dialog.
//
// Timed steps (operations scheduled by name in game time): "EnterCar",
// "CloseDoor", "CloseDoorReset" after an entry press; "UpDumy",
// "CloseDoorAferExiting", "CloseDoorResetAfterExit" after an exit press.
#include <string>

#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/scene/component.h"
#include "platform/scene/types.h"

enum class DoorAxis { Xaxis = 0, Yaxis = 1, Zaxis = 2 };
namespace eng {
template <>
struct EnumNames<DoorAxis> {
    static constexpr std::pair<const char*, DoorAxis> table[] = {
        {"Xaxis", DoorAxis::Xaxis}, {"Yaxis", DoorAxis::Yaxis}, {"Zaxis", DoorAxis::Zaxis}};
};
}  // namespace eng

class CarEnterAnimation : public eng::Component {
  public:
    eng::Ref<eng::Entity> player;
    eng::Ref<eng::Entity> dumyAnimationMan;
    eng::Ref<eng::Entity> rayCastPoint;
    eng::Ref<eng::Entity> mainCam;
    eng::Ref<eng::Entity> buyDailog;  // child 2 carries the balance text
    DoorAxis useDoorAxis = DoorAxis::Xaxis;
    float openDoorAngle = 60;
    float rayForwardDistance = 2;
    float characterMovementSmoothing = 5;
    float characterSittingSmoothing = 5;
    eng::AudioClipRef doorOpenSound;
    eng::AudioClipRef doorCloseSound;
    eng::Ref<eng::Entity> carEnterButton, carExitButton, tankEnterButton, heliEnterButton;
    eng::Ref<eng::Entity> playerControlles, commonControlles, carControlles, tankControlles, heliControlles;
    bool openDailog = true;
    eng::Ref<eng::Entity> car, tank, heli;
    eng::Ref<eng::Animator> anime;
    eng::Ref<eng::AudioSource> myAudio;
    eng::Ref<eng::Entity> carEnterPoint, carSitPoint, carDoor;
    bool doOnce = true;
    bool openDoor = false;
    bool closeDoor = false;
    bool exitingCar = false;
    bool enteringCar = false;
    bool enteringTank = false;  // the tank or the helicopter is boarded; never cleared
    bool triggerAnimation = true;
    int layerMask = 4096;
    std::string hitName;  // the collider object the last probe hit, empty for none

    void EnterCar();
    void CloseDoor();
    void CloseDoorReset();
    void UpDumy();
    void CloseDoorAferExiting();
    void CloseDoorResetAfterExit();
    void OpenBuyDailog();
    void ResetScript();

    // The door probe of one physics step.
    void probe();
    bool seated() const { return seated_; }

    static void describe(eng::Describe<CarEnterAnimation>& d);

  protected:
    void onStart() override;
    void onFixedStep() override { probe(); }
    void onFrame() override;

  private:
    void startCarEntry();
    void startCarExit();
    void enterTank();
    void enterHeli();
    void vehicleMissionHook();
    void aboardBeforeTheMission();
    void switchToFollowCamera(eng::Entity* target);
    void setMinimapTarget(eng::Entity* e);
    void playDoorSound(const eng::AudioClipRef& clip);
    void moveFigure(eng::Entity* point, float rate, float dt);
    void figureTrigger(const char* name);
    void turnDoor(float target, float t);
    bool lockedCar(const eng::Entity& root) const;
    bool seated_ = false;  // a car is being driven: an exit may start
};
