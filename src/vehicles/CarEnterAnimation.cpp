/*
 * Runs getting into and out of vehicles. probe() casts a ray whose hit decides the targeted car,
 * tank or helicopter and which enter button shows; onFrame() turns button presses into entries and
 * exits. A car is entered and left through a chain of timed steps that share the door and figure
 * flags, while onFrame() moves the figure and the door between those steps. The tank and the
 * helicopter are boarded in a single call. Boarding can also complete a mission's opening
 * objective through vehicleMissionHook().
 */
#include "vehicles/CarEnterAnimation.h"

#include "core/language/language.h"
#include "core/wallet/keys.h"
#include "core/wallet/store.h"
#include "gameplay/hud/ObjectiveLine.h"
#include "gameplay/mission/GameManager1.h"
#include "gameplay/mission/kit_links.h"
#include "platform/base/log.h"
#include "platform/input/input.h"
#include "platform/kits/minimap.h"
#include "platform/kits/vehicle.h"
#include "platform/physics/physics.h"
#include "platform/scene/world.h"
#include "platform/ui/ui.h"
#include "vehicles/CameraSmoothFollow.h"
#include "vehicles/HeliController.h"
#include "vehicles/vehicle_math.h"

namespace links = game::links;

namespace {
constexpr int kLockedCarLevel = 6;

// An unset reference is skipped, so a scene may leave a button or panel out.
void show(const eng::Ref<eng::Entity>& e, bool on) {
    if (eng::Entity* p = e.get()) p->setActive(on);
}

eng::CarController* controllerOf(const eng::Entity* car) {
    return car ? car->get<eng::CarController>() : nullptr;
}
}  // namespace

void CarEnterAnimation::onStart() {
    if (eng::Entity* fig = dumyAnimationMan.get()) anime = fig->getInChildren<eng::Animator>(true);
    myAudio = entity().get<eng::AudioSource>();
    car = nullptr;
    // The entry seats the driver figure under a car's seat and the probe names what it
    // hits: made room for here, not at the first entry in play.
    hitName.reserve(32);
    for (eng::CarController* c : world().findAll<eng::CarController>(true))
        if (eng::Entity* seat = c->entity().child(2)) seat->reserveChildren(1);
}

// Level, name and missing purchase must all hold; on another level the same car opens freely.
bool CarEnterAnimation::lockedCar(const eng::Entity& root) const {
    return game::prefs().getInt(game::keys::CurrentLevel) == kLockedCarLevel && root.name() == "SuperCar" &&
           game::prefs().getInt(game::keys::SuperCarBought) == 0;
}

// A miss hides the enter buttons and empties hitName but keeps the last targets, since the timed
// steps and the exit still work through car.
void CarEnterAnimation::probe() {
    eng::Entity* origin = rayCastPoint.get();
    if (!origin) return;
    const eng::Transform& t = origin->transform();
    auto hit = world().service<eng::Physics>().castRay(t.position(), t.forward(), rayForwardDistance,
                                                       static_cast<eng::LayerMask>(layerMask),
                                                       eng::TriggerHits::Include);
    if (!hit) {
        hitName.clear();
        show(carEnterButton, false);
        show(tankEnterButton, false);
        show(heliEnterButton, false);
        return;
    }
    eng::Entity& collider = hit->entity();
    eng::Entity& root = hit->root();
    hitName = collider.name();
    if (hitName == "DoorColliderCar") {
        if (lockedCar(root)) {
            if (openDailog) {
                // Cleared before the dialog opens, so a ray resting on the door does not open it
                // again at every probe.
                openDailog = false;
                OpenBuyDailog();
            }
            // Leaves before car is assigned, so a locked car does not become the entry target.
            return;
        }
        show(carEnterButton, true);
        // The order of the car's children is a contract: child 1 is where the figure walks to,
        // child 2 is the seat. The door is whatever the hit collider hangs under, so that the
        // whole door turns with it.
        carEnterPoint = root.child(1);
        carSitPoint = root.child(2);
        carDoor = collider.parent();
        car = &root;
    } else if (hitName == "DoorColliderTank") {
        show(tankEnterButton, true);
        tank = &root;
    } else if (hitName == "DoorColliderHeli") {
        show(heliEnterButton, true);
        heli = &root;
    }
}

void CarEnterAnimation::onFrame() {
    eng::Input& in = world().service<eng::Input>();
    float dt = static_cast<float>(world().clock().dt());
    // An entry needs a targeted car with both points; an exit needs a car
    // being driven. Neither may start while the other runs.
    if (in.buttonDown("EnterCar") && !enteringCar && !exitingCar && !seated_ && car && carEnterPoint &&
        carSitPoint)
        startCarEntry();

    // The walk to the entry point lasts until EnterCar() clears triggerAnimation.
    if (enteringCar && triggerAnimation) moveFigure(carEnterPoint.get(), characterMovementSmoothing, dt);
    // From then until CloseDoorReset() sets the flag again, two seconds later, the figure is drawn
    // to the seat instead.
    if (!triggerAnimation) moveFigure(carSitPoint.get(), characterSittingSmoothing, dt);

    // This is a share of the remaining angle, not a fixed turn: at 60 frames a second about 0.05
    // per frame, so the door slows as it nears its target.
    float doorStep = 3 * dt;
    if (openDoor) turnDoor(openDoorAngle, doorStep);
    if (closeDoor) turnDoor(0, doorStep);

    if (eng::CarController* cc = controllerOf(car.get())) show(carExitButton, cc->speed() < 1);

    if (in.buttonDown("ExitCar") && !exitingCar && seated_) startCarExit();
    // enteringTank stands for both vehicles, so boarding one bars the other as well.
    if (in.buttonDown("EnterTank") && !enteringTank && tank) enterTank();
    if (in.buttonDown("EnterHeli") && !enteringTank && heli) enterHeli();
    aboardBeforeTheMission();
}

// The tank and the helicopter can be boarded once a scene, and a car can be driven into a
// mission's spot: a mission that opens with getting aboard what the player already rides
// must count that as done, or it could never go on.
void CarEnterAnimation::aboardBeforeTheMission() {
    GameManager1* gm = GameManager1::instance.get();
    if (!gm || gm->gameOver || gm->introPlaying() || gm->currentObjective != 0 || gm->objectives.empty())
        return;
    eng::Entity* first = gm->objectives[0].get();
    if (!first || !first->activeInTree() || !first->children().empty()) return;
    eng::Entity* riding = gm->activePlayer.get();
    if (!riding || gm->playerOnFoot()) return;
    // CloseDoor() makes the car the active player a second before seated_ is set, so an entry
    // still under way does not count yet.
    if (!(seated_ && riding == car.get()) &&
        !(enteringTank && (riding == tank.get() || riding == heli.get())))
        return;
    // The objective's own vehicle; without one named, the car the entry hook knows by name.
    auto* line = first->get<ObjectiveText>();
    eng::Entity* wanted = line ? line->vehicle.get() : nullptr;
    // A vehicle named by the objective must be the one ridden. With none named, a car must be
    // called NormalCar, while the tank or the helicopter passes.
    if (wanted ? wanted != riding : riding == car.get() && riding->name() != "NormalCar") return;
    // Uses up the same flag startCarEntry() tests, so getting into the car again does not fire its
    // hook a second time.
    if (riding == car.get()) doOnce = false;
    vehicleMissionHook();
}

// The figure's own animator moves it; its model's animator poses the body. Both hear the
// sequence's triggers.
void CarEnterAnimation::figureTrigger(const char* name) {
    eng::Entity* fig = dumyAnimationMan.get();
    if (!fig) return;
    for (eng::Animator* a : fig->getAllInChildren<eng::Animator>(true))
        a->setTrigger(name);
}

// Closes a share of the gap each frame: rate 5 at 0.02 s moves the figure a tenth of the way. It
// nears the point without quite landing on it, which is why CloseDoorReset() sets the final seat
// pose outright.
void CarEnterAnimation::moveFigure(eng::Entity* point, float rate, float dt) {
    eng::Entity* fig = dumyAnimationMan.get();
    if (!fig || !point) return;
    float k = vehicles::clamp01(rate * dt);
    eng::Transform& ft = fig->transform();
    const eng::Transform& pt = point->transform();
    ft.setPosition(eng::lerp(ft.position(), pt.position(), k));
    ft.setRotation(eng::Quat::slerp(ft.rotation(), pt.rotation(), k));
}

void CarEnterAnimation::turnDoor(float target, float t) {
    eng::Entity* door = carDoor.get();
    if (!door) return;
    // 0, 1 and 2 select x, y and z. The other two local angles are written as zero on each call,
    // so a door's rest pose should have none there.
    int axis = static_cast<int>(useDoorAxis);
    float angle =
        vehicles::lerpAngle(vehicles::component(door->transform().localEulerAngles(), axis), target, t);
    eng::Vec3 e{axis == 0 ? angle : 0, axis == 1 ? angle : 0, axis == 2 ? angle : 0};
    door->transform().setLocalEulerAngles(e);
}

void CarEnterAnimation::playDoorSound(const eng::AudioClipRef& clip) {
    if (eng::AudioSource* a = myAudio.get(); a && clip) a->playOnce(clip);
}

void CarEnterAnimation::setMinimapTarget(eng::Entity* e) {
    GameManager1* gm = GameManager1::instance.get();
    if (gm && gm->miniMap) gm->miniMap->target = e;
}

// ---------------------------------------------------------------- the car

void CarEnterAnimation::startCarEntry() {
    enteringCar = true;
    eng::Entity* fig = dumyAnimationMan.get();
    eng::Entity* p = player.get();
    // The figure takes the player's exact pose before the two are swapped, so the change does not
    // show as a jump.
    if (fig && p) {
        fig->transform().setPosition(p->transform().position());
        fig->transform().setRotation(p->transform().rotation());
    }
    show(player, false);
    show(playerControlles, false);
    show(commonControlles, false);
    show(dumyAnimationMan, true);
    // This second is the time the figure has to walk to the entry point before the door opens.
    invoke("EnterCar", 1);
    GameManager1* gm = GameManager1::instance.get();
    // car is used without a test because onFrame() calls this only with a target set.
    if (gm && (gm->currentLevel == 4 || gm->currentLevel == 6) && car->name() == "NormalCar" && doOnce) {
        doOnce = false;
        vehicleMissionHook();
    }
}

// Callers need not check the mission's progress first: without a manager, without objectives, or
// past the opening one, nothing is changed.
void CarEnterAnimation::vehicleMissionHook() {
    GameManager1* gm = GameManager1::instance.get();
    if (!gm) return;
    if (gm->objectives.empty()) {
        eng::logWarning("vehicles: a vehicle objective hook with no objective running; ignored");
        return;
    }
    // Only an opening objective whose whole job is getting aboard ends here:
    // boarding later, or while its gunmen still stand, must not skip it.
    eng::Entity* first = gm->objectives[0].get();
    if (gm->currentObjective != 0 || !first || !first->children().empty()) return;
    first->setActive(false);
    gm->updateObjective();
}

// Second step of the entry, one second in. Root motion goes off so that the clip's own movement
// does not compete with moveFigure() sliding the figure to the seat; startCarExit() turns it back
// on.
void CarEnterAnimation::EnterCar() {
    triggerAnimation = false;
    openDoor = true;
    if (eng::Animator* a = anime.get()) a->rootMotion = false;
    figureTrigger("CarEnter");
    playDoorSound(doorOpenSound);
    invoke("CloseDoor", 1);
}

// Third step, two seconds in: the door swings back while the camera and the active player pass to
// the car. Driving is not allowed until CloseDoorReset().
void CarEnterAnimation::CloseDoor() {
    openDoor = false;
    closeDoor = true;
    eng::Entity* cam = mainCam.get();
    links::setThirdPersonMovement(cam, false);
    if (auto* vc = cam ? cam->get<eng::VehicleCamera>() : nullptr) {
        vc->setEnabled(true);
        // Assigned before refresh(), so that the refresh already works with the new car.
        vc->playerCar = car.get();
        vc->refresh();
    }
    if (GameManager1* gm = GameManager1::instance.get()) gm->activePlayer = car.get();
    // Hung under the seat from here on, so the figure rides along with the car.
    if (eng::Entity* fig = dumyAnimationMan.get()) fig->setParent(carSitPoint.get(), true);
    invoke("CloseDoorReset", 1);
}

// Ends the entry three seconds after it began. Door and figure are set to their exact rest poses,
// because the easing only approaches them.
void CarEnterAnimation::CloseDoorReset() {
    closeDoor = false;
    enteringCar = false;
    triggerAnimation = true;
    if (eng::Entity* door = carDoor.get()) door->transform().setLocalRotation(eng::Quat::identity());
    if (eng::Entity* fig = dumyAnimationMan.get()) {
        fig->transform().setLocalPosition({});
        fig->transform().setLocalRotation(eng::Quat::identity());
    }
    if (eng::CarController* cc = controllerOf(car.get())) cc->canControl = true;
    // This is what allows an exit in onFrame(); it stays false if the car disappeared during the
    // entry.
    seated_ = car.get() != nullptr;
    show(carControlles, true);
    setMinimapTarget(car.get());
    playDoorSound(doorCloseSound);
}

// Control and seated_ are dropped at once, so the car cannot be driven and a second exit cannot
// start meanwhile. Both follow-up steps are timed from here: UpDumy() at 2.5 s and
// CloseDoorAferExiting() at 4 s, which adds the last one at 4.5 s.
void CarEnterAnimation::startCarExit() {
    exitingCar = true;
    seated_ = false;
    show(carControlles, false);
    if (eng::CarController* cc = controllerOf(car.get())) cc->canControl = false;
    openDoor = true;
    if (eng::Animator* a = anime.get()) a->rootMotion = true;
    figureTrigger("ExitCar");
    playDoorSound(doorOpenSound);
    invoke("UpDumy", 2.5);
    invoke("CloseDoorAferExiting", 4);
}

void CarEnterAnimation::UpDumy() {
    // The door now stays where it has turned to, as closeDoor is not set until 1.5 s later.
    openDoor = false;
    if (eng::Entity* fig = dumyAnimationMan.get()) {
        eng::Vec3 p = fig->transform().localPosition();
        // The figure still hangs under the seat, so 0.7 is a height in the seat's space; x and z
        // keep the place the exit has brought it to.
        fig->transform().setLocalPosition({p.x, 0.7f, p.z});
    }
}

// The door eases shut for only half a second before the last step sets it fully closed.
void CarEnterAnimation::CloseDoorAferExiting() {
    closeDoor = true;
    invoke("CloseDoorResetAfterExit", 0.5);
    if (GameManager1* gm = GameManager1::instance.get()) gm->activePlayer = gm->playerChar.get();
}

// Undoes the swap made on entry: the player appears where the figure stands, and the camera,
// controls and minimap go back to the player.
void CarEnterAnimation::CloseDoorResetAfterExit() {
    closeDoor = false;
    if (eng::Entity* door = carDoor.get()) door->transform().setLocalRotation(eng::Quat::identity());
    eng::Entity* fig = dumyAnimationMan.get();
    if (eng::Entity* p = player.get(); p && fig) {
        eng::Vec3 f = fig->transform().position();
        // Height is the constant 1, not the figure's: a figure at (12, 0.3, -4) puts the player at
        // (12, 1, -4).
        p->transform().setPosition({f.x, 1, f.z});
        p->transform().setRotation(fig->transform().rotation());
    }
    eng::Entity* cam = mainCam.get();
    links::setVehicleCamera(cam, false);
    show(dumyAnimationMan, false);
    show(player, true);
    show(playerControlles, true);
    show(commonControlles, false);
    links::setThirdPersonMovement(cam, true);
    playDoorSound(doorCloseSound);
    setMinimapTarget(player.get());
    // Released from the seat, or the hidden figure would go on moving with the car it left.
    if (fig) fig->setParent(nullptr, true);
    // With the target dropped, the next entry needs probe() to hit a car door again.
    car = nullptr;
    triggerAnimation = true;
    openDoor = closeDoor = exitingCar = enteringCar = false;
}

// Puts the car target and the sequence flags back to idle; panels, cameras and the figure's parent
// are not touched.
void CarEnterAnimation::ResetScript() {
    car = nullptr;
    triggerAnimation = true;
    openDoor = closeDoor = exitingCar = enteringCar = false;
}

// --------------------------------------------------- the tank and the helicopter

void CarEnterAnimation::switchToFollowCamera(eng::Entity* target) {
    eng::Entity* cam = mainCam.get();
    // The follow camera reads its target's settings when enabled: target first.
    if (auto* follow = cam ? cam->get<CameraSmoothFollow>() : nullptr) {
        follow->target = target;
        // Switched off first because a camera that is already enabled would not read the new
        // target's CamStats.
        follow->setEnabled(false);
        follow->setEnabled(true);
    }
    links::setThirdPersonMovement(cam, false);
}

// No figure, door or timed steps here: the change is complete when the call returns. onFrame() has
// already checked that tank is set.
void CarEnterAnimation::enterTank() {
    enteringTank = true;
    show(player, false);
    show(playerControlles, false);
    show(commonControlles, false);
    show(tankControlles, true);
    GameManager1* gm = GameManager1::instance.get();
    // The hook is tried only while LevelSpots is set but not active in the tree.
    if (gm && gm->LevelSpots && !gm->LevelSpots->activeInTree()) vehicleMissionHook();
    setMinimapTarget(tank.get());
    if (gm) gm->activePlayer = tank.get();
    // Child 0 is what the camera follows; its CamStats may sit there or on a parent such as the
    // tank itself.
    switchToFollowCamera(tank->child(0));
}

// As with the tank, the caller guarantees heli is set. In addition child 1 is hidden and the
// flight controller, if there is one, is switched on.
void CarEnterAnimation::enterHeli() {
    enteringTank = true;
    show(player, false);
    show(playerControlles, false);
    show(heliControlles, true);
    GameManager1* gm = GameManager1::instance.get();
    if (gm && gm->LevelSpots && !gm->LevelSpots->activeInTree()) vehicleMissionHook();
    setMinimapTarget(heli.get());
    if (gm) gm->activePlayer = heli.get();
    if (eng::Entity* hidden = heli->child(1)) hidden->setActive(false);
    if (auto* hc = heli->get<HeliController>()) hc->setEnabled(true);
    switchToFollowCamera(heli->child(0));
}

// ----------------------------------------------------------- the buy dialog

void CarEnterAnimation::OpenBuyDailog() {
    // At 0.01 a game second lasts 100 real ones, so play all but stands still behind the dialog.
    world().clock().setTimeScale(0.01);
    int coins = game::prefs().getInt(game::keys::SuperCarCoins);
    eng::Entity* dialog = buyDailog.get();
    if (!dialog) return;
    // Child 2 carries the line with the player's money; a dialog without it, or without a label on
    // it, still opens with its text unchanged.
    eng::Entity* line = dialog->child(2);
    if (auto* label = line ? line->get<eng::Label>() : nullptr) {
        if (LanguageManager::mLanguage == Language::Chinese)
            label->text = "你拥有： " + std::to_string(coins) + " 钞票";
        else
            label->text = "YOU HAVE: " + std::to_string(coins) + " CASH";
    }
    dialog->setActive(true);
}

void CarEnterAnimation::describe(eng::Describe<CarEnterAnimation>& d) {
    using C = CarEnterAnimation;
    d.field("player", &C::player);
    d.field("dumyAnimationMan", &C::dumyAnimationMan);
    d.field("rayCastPoint", &C::rayCastPoint);
    d.field("mainCam", &C::mainCam);
    d.field("buyDailog", &C::buyDailog);
    d.field("useDoorAxis", &C::useDoorAxis);
    d.field("openDoorAngle", &C::openDoorAngle);
    d.field("rayForwardDistance", &C::rayForwardDistance);
    d.field("characterMovementSmoothing", &C::characterMovementSmoothing);
    d.field("characterSittingSmoothing", &C::characterSittingSmoothing);
    d.field("doorOpenSound", &C::doorOpenSound);
    d.field("doorCloseSound", &C::doorCloseSound);
    d.field("carEnterButton", &C::carEnterButton);
    d.field("carExitButton", &C::carExitButton);
    d.field("tankEnterButton", &C::tankEnterButton);
    d.field("heliEnterButton", &C::heliEnterButton);
    d.field("playerControlles", &C::playerControlles);
    d.field("commonControlles", &C::commonControlles);
    d.field("carControlles", &C::carControlles);
    d.field("tankControlles", &C::tankControlles);
    d.field("heliControlles", &C::heliControlles);
    d.field("openDailog", &C::openDailog);
    d.field("car", &C::car);
    d.field("tank", &C::tank);
    d.field("heli", &C::heli);
    d.field("carEnterPoint", &C::carEnterPoint);
    d.field("carSitPoint", &C::carSitPoint);
    d.field("carDoor", &C::carDoor);
    d.field("doOnce", &C::doOnce);
    d.field("openDoor", &C::openDoor);
    d.field("closeDoor", &C::closeDoor);
    d.field("exitingCar", &C::exitingCar);
    d.field("enteringCar", &C::enteringCar);
    d.field("enteringTank", &C::enteringTank);
    d.field("triggerAnimation", &C::triggerAnimation);
    d.field("layerMask", &C::layerMask);
    d.field("hitName", &C::hitName);
    d.property("seated", &C::seated);
    // The strings given to invoke() match these names, odd spellings included, so a rename has to
    // be made on both sides.
    d.op("EnterCar", &C::EnterCar);
    d.op("CloseDoor", &C::CloseDoor);
    d.op("CloseDoorReset", &C::CloseDoorReset);
    d.op("UpDumy", &C::UpDumy);
    d.op("CloseDoorAferExiting", &C::CloseDoorAferExiting);
    d.op("CloseDoorResetAfterExit", &C::CloseDoorResetAfterExit);
    d.op("OpenBuyDailog", &C::OpenBuyDailog);
    d.op("ResetScript", &C::ResetScript);
}

ENG_COMPONENT(CarEnterAnimation)
