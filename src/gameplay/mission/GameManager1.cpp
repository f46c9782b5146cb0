/*
 * Carries a mission from its offer to its result. ShowMissionStatement stores the mission's index
 * in currentLevel, and AcceptMission turns that into activeLevel, levelStats and targetTime, which
 * the intro steps and StartMission then read, so acceptance has to come first. While the mission
 * runs, updateObjective moves currentObjective along the list, and passing its end schedules the
 * win. Death schedules the loss, and the timer running out ends play at once. GameOver lets a
 * single result through to the HUD.
 */
#include "gameplay/mission/GameManager1.h"
#include "core/wallet/keys.h"

#include <algorithm>
#include <optional>

#include "core/wallet/store.h"
#include "gameplay/hud/UIManager.h"
#include "gameplay/mission/LevelSpot.h"
#include "gameplay/mission/LevelStats.h"
#include "gameplay/mission/Timer.h"
#include "gameplay/mission/kit_links.h"
#include "platform/base/log.h"
#include "platform/scene/content.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"

using namespace game;

// Set in onCreate, so a manager created later takes the place of an earlier one.
eng::Handle<GameManager1> GameManager1::instance;

namespace {
// Red marks a locked mission spot and green an open one. The divisors are floats on purpose: 230 /
// 255 in integers would be 0, a fully transparent icon.
constexpr eng::Color kSpotLocked{1.0f, 0.0f, 0.0f, 230 / 255.0f};
constexpr eng::Color kSpotOpen{0.0f, 210 / 255.0f, 19 / 255.0f, 230 / 255.0f};
// Mission numbers count from 0 as children of Levels, so 6 is the seventh mission and 7 the one
// whose intro has two parts.
constexpr int kSeventhMission = 6;
constexpr int kTwoPartIntroMission = 7;

// A marker names its vehicle by a plain decimal index: "2", never "+2" or "2a".
std::optional<size_t> markerIndex(const std::string& name) {
    // Six digits at most keep the number at 999999 or below, so the sum cannot overflow.
    if (name.empty() || name.size() > 6) return std::nullopt;
    size_t n = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        // For "12" n goes 0, 1, 12. Leading zeros are accepted, so "02" also gives 2.
        n = n * 10 + static_cast<size_t>(c - '0');
    }
    return n;
}

// Children already marked for removal are still listed under their parent, so they are left out
// here; otherwise a target just destroyed would count as still standing.
size_t liveChildren(const eng::Entity& e) {
    size_t n = 0;
    for (auto& c : e.children())
        if (!c->removalPending()) ++n;
    return n;
}
}  // namespace

void GameManager1::onCreate() {
    instance = this;
    // Content faults of the mission data surface while the scene loads, with
    // the file and the object, rather than as a broken mission later.
    world().scenes().addLoadedListener(
        lifeline(), [this](eng::Scene& s) { checkContent(eng::cat("scenes/", s.name, ".json")); });
}

// Throws at the first fault found. Without Levels neither the markers nor the spots are checked,
// and a root without LevelStats is passed over unless a spot links to it.
void GameManager1::checkContent(const std::string& file) const {
    eng::Entity* levels = Levels.get();
    if (!levels) return;
    for (auto& root : levels->children()) {
        LevelStats* stats = root->get<LevelStats>();
        if (!stats) continue;
        for (size_t i = 0; i < stats->otherVehiclePos.size(); ++i) {
            std::string field = eng::cat("LevelStats.otherVehiclePos[", i, "]");
            eng::Entity* marker = stats->otherVehiclePos[i].get();
            if (!marker) throw eng::ContentError(file, root->path(), field, "a vehicle marker is missing");
            std::optional<size_t> n = markerIndex(marker->name());
            // The name must parse, lie in range and point at a filled slot. With three vehicles
            // "2" passes if slot 2 is set, while "3" falls through to the error, whose range reads
            // "0 to 2".
            if (n && *n < otherVehicles.size() && otherVehicles[*n]) continue;
            std::string range = otherVehicles.empty() ? std::string("it has none")
                                                      : eng::cat("0 to ", otherVehicles.size() - 1);
            throw eng::ContentError(
                file, marker->path(), field,
                eng::cat("a vehicle marker is named with the index of its vehicle in otherVehicles of \"",
                         entity().path(), "\" (", range, "); this one is named \"", marker->name(), "\""));
        }
    }
    if (eng::Entity* spots = LevelSpots.get()) {
        for (LevelSpot* spot : spots->getAllInChildren<LevelSpot>(true)) {
            // The same lookup as in AcceptMission, so a spot that passes here leads to a mission
            // that can start. The sign test comes before the cast because -1 as a size_t would be
            // a huge index.
            eng::Entity* root =
                spot->LinkedLevel >= 0 ? levels->child(static_cast<size_t>(spot->LinkedLevel)) : nullptr;
            if (!root || !root->get<LevelStats>())
                throw eng::ContentError(file, spot->entity().path(), "LevelSpot.LinkedLevel",
                                        eng::cat("no mission root with LevelStats at child ",
                                                 spot->LinkedLevel, " of \"", levels->path(), "\""));
        }
    }
}

void GameManager1::onStart() {
    TimerRef = entity().get<Timer>();
    if (Timer* t = TimerRef.get()) {
        // The callback holds a handle rather than `this`, so a time-up that comes after this
        // component is gone does nothing. Unlike a win or a death, it ends play without a delay.
        t->onTimeUp = [self = eng::Handle<GameManager1>(this)] {
            if (GameManager1* gm = self.get()) {
                gm->gameOver = true;
                gm->GameOver(false);
            }
        };
    }
    uiManRef = entity().get<UIManager>();
    // Room for the longest mission offer, so walking into a spot allocates nothing.
    if (UIManager* ui = uiManRef.get(); ui && ui->missionText) {
        size_t longest = 0;
        for (const LevelSpot* spot : world().findAll<LevelSpot>(true))
            longest = std::max({longest, spot->MissionDesc.size(), spot->MissionDesc_CN.size()});
        ui->missionText->text.reserve(longest);
    }
    // Must come before SetCamera and the minimap line, which both read activePlayer; SetCamera
    // does nothing while it is null.
    activePlayer = playerChar.get();
    SetPlayerHealth();
    SetCamera();
    if (miniMap) miniMap->target = activePlayer.get();
    links::setSourceOn(mainCam.get(), true);
    links::playSource(mainCam.get());
}

// False with no active player as well, so callers that branch on it take the driving side in that
// case.
bool GameManager1::playerOnFoot() const {
    eng::Entity* p = activePlayer.get();
    return p && (p == playerChar.get() || links::isOnFootPlayer(p));
}

// Null has two meanings: the index is outside the list, or the objective there has been removed.
// updateObjective and checkAfterWait test the index themselves to tell them apart.
eng::Entity* GameManager1::runningObjective() const {
    if (currentObjective < 0 || static_cast<size_t>(currentObjective) >= objectives.size()) return nullptr;
    return objectives[static_cast<size_t>(currentObjective)].get();
}

void GameManager1::setShown(eng::Entity* e, bool on) {
    if (e) e->setActive(on);
}

void GameManager1::showCanvases(bool on) {
    for (auto& c : disableCanvas)
        setShown(c.get(), on);
}

// Entries 2 and 3 of disableCanvas are the ones shown while driving, so the order of that list in
// the scene matters. A shorter list is tolerated.
void GameManager1::showDrivingCanvases() {
    for (size_t i : {size_t{2}, size_t{3}})
        if (i < disableCanvas.size()) setShown(disableCanvas[i].get(), true);
}

// A stored 0 counts as not set yet and is replaced by 100. The stored value is the full health, so
// each call also refills the player, SetPlayer's included.
void GameManager1::SetPlayerHealth() {
    if (prefs().getFloat(keys::UpgradedHealth) == 0) {
        prefs().setFloat(keys::UpgradedHealth, 100);
        flushPrefs();
    }
    playerHealth = prefs().getFloat(keys::UpgradedHealth);
    if (HealthSlider) HealthSlider->setValue(playerHealth);
}

// Switches the other two camera modes off before turning on the one that fits the active player.
// An object that is neither on foot, a car, a tank nor a helicopter leaves the cameras as they
// were.
void GameManager1::SetCamera() {
    eng::Entity* p = activePlayer.get();
    eng::Entity* cam = mainCam.get();
    if (!p) return;
    if (playerOnFoot()) {
        links::setFollowCamera(cam, false);
        links::setVehicleCamera(cam, false);
        links::setThirdPersonCamera(cam, true);
    } else if (links::isCar(p)) {
        links::setFollowCamera(cam, false);
        links::setThirdPersonCamera(cam, false);
        links::setVehicleCamera(cam, true);
    } else if (links::isTankOrHeli(p)) {
        links::setVehicleCamera(cam, false);
        links::setThirdPersonCamera(cam, false);
        // The follow camera reads its target's settings when enabled: target first.
        links::setFollowTarget(cam, p->child(0));
        links::setFollowCamera(cam, true);
    }
}

// Only offers the mission: the index is kept in currentLevel until AcceptMission uses it or
// CancelMission sets it back to 0.
void GameManager1::ShowMissionStatement(std::string_view missionDesc, int linkedLevel) {
    carAudio = false;
    currentLevel = linkedLevel;
    UIManager* ui = uiManRef.get();
    if (linkedLevel == kSeventhMission) {
        eng::Entity* spot = LevelSpots ? LevelSpots->child(kSeventhMission) : nullptr;
        int open = prefs().getInt(keys::Level7Locked);
        // Despite the key's name, 0 means locked and 1 means open. While it is 0 the spot turns
        // red and the instalment dialog appears in place of the offer.
        if (open == 0) {
            links::setIconColor(spot, kSpotLocked);
            if (ui) ui->ShowInstallmentDialog();
            return;
        }
        if (open == 1) links::setIconColor(spot, kSpotOpen);
    }
    if (!ui) return;
    setShown(ui->missionStatementDialog.get(), true);
    if (ui->missionText) ui->missionText->text = missionDesc;
}

// The clock and currentLevel are reset even when there is no HUD to close the dialog on.
void GameManager1::CancelMission() {
    carAudio = true;
    UIManager* ui = uiManRef.get();
    if (ui) {
        ui->PlayButtonSound();
        setShown(ui->missionStatementDialog.get(), false);
        if (ui->missionText) ui->missionText->text.clear();
    }
    currentLevel = 0;
    world().clock().setTimeScale(1);
}

void GameManager1::AcceptMission() {
    carAudio = true;
    if (UIManager* ui = uiManRef.get()) {
        ui->PlayButtonSound();
        setShown(ui->missionStatementDialog.get(), false);
    }
    // A negative currentLevel would wrap to a huge index in the cast, so it is caught first and
    // ends in the error branch below.
    eng::Entity* root =
        Levels && currentLevel >= 0 ? Levels->child(static_cast<size_t>(currentLevel)) : nullptr;
    LevelStats* stats = root ? root->get<LevelStats>() : nullptr;
    if (!stats) {
        // The scene check rules this out for authored spots; a bad call stays harmless.
        eng::logError("mission: no mission ", currentLevel, " with LevelStats under Levels; nothing started");
        world().clock().setTimeScale(1);
        return;
    }
    activeLevel = root;
    root->setActive(true);
    levelStats = stats;
    targetTime = stats->levelTime;
    // Mission 0 has no intro and starts at once; the others reach StartMission through DelayAnim.
    if (currentLevel == 0)
        StartMission();
    else
        PlayPreLevelAnimation();
    world().clock().setTimeScale(1);
}

// Clears the screen for the intro: camera sound, canvases and car controls go off, and on foot the
// player's movement and camera too. StartMission gives them back.
void GameManager1::PlayPreLevelAnimation() {
    introPlaying_ = true;
    // invoke counts scaled game time, so with the clock stopped DelayAnim would never come.
    world().clock().setTimeScale(1);
    links::setSourceOn(mainCam.get(), false);
    showCanvases(false);
    setShown(carControls.get(), false);
    if (playerOnFoot()) {
        links::setThirdPersonMovement(mainCam.get(), false);
        links::setCameraOn(mainCam.get(), false);
    }
    LevelStats* stats = levelStats.get();
    setShown(stats ? stats->levelAnim.get() : nullptr, true);
    // With no stats the delay is 0, and StartMission then logs the error.
    invoke("DelayAnim", stats ? stats->animLength : 0.0);
}

void GameManager1::DelayAnim() {
    LevelStats* stats = levelStats.get();
    eng::Entity* anim = stats ? stats->levelAnim.get() : nullptr;
    // The two-part intro swaps child 0 for child 1 and waits 9 seconds more. With an animLength of
    // 6, the mission starts 15 seconds after the intro began.
    if (currentLevel == kTwoPartIntroMission) {
        if (anim) {
            setShown(anim->child(0), false);
            setShown(anim->child(1), true);
        }
        invoke("DelayForAnim2", 9);
        return;
    }
    setShown(anim, false);
    StartMission();
}

// Hides the parent of both parts, so neither child has to be switched off by itself.
void GameManager1::DelayForAnim2() {
    LevelStats* stats = levelStats.get();
    setShown(stats ? stats->levelAnim.get() : nullptr, false);
    StartMission();
}

void GameManager1::StartMission() {
    introPlaying_ = false;
    world().clock().setTimeScale(1);
    // With the spots hidden, no other mission can be offered from them while this one runs.
    setShown(LevelSpots.get(), false);
    // The intro hid every canvas in the list. On foot all of them return, in a vehicle only the
    // driving ones.
    if (playerOnFoot()) {
        showCanvases(true);
    } else {
        showDrivingCanvases();
        setShown(carControls.get(), true);
    }
    // Turns the camera and movement back on after an intro on foot. It comes before the stats
    // check, so control returns even if the mission cannot start.
    CheckActivePlayer();
    LevelStats* stats = levelStats.get();
    if (!stats) {
        eng::logError("mission: StartMission without an accepted mission");
        return;
    }
    // A filled list is also the sign of a running mission: updateObjective ignores calls while it
    // is empty.
    objectives = stats->levelObjectives;
    if (Timer* t = TimerRef.get()) {
        // The stop flag may still be set from a finished mission, so it is cleared before the
        // countdown starts.
        t->stop = false;
        t->StartTimer(targetTime);
    }
    // A marker named "2" puts otherVehicles[2] at its own position and rotation. A bad marker is
    // logged and skipped, so the rest of the mission still starts.
    for (auto& m : stats->otherVehiclePos) {
        eng::Entity* marker = m.get();
        std::optional<size_t> n = marker ? markerIndex(marker->name()) : std::nullopt;
        eng::Entity* vehicle = n && *n < otherVehicles.size() ? otherVehicles[*n].get() : nullptr;
        if (!vehicle) {
            eng::logError("mission: vehicle marker \"", marker ? marker->path() : "?",
                          "\" names no vehicle of otherVehicles; skipped");
            continue;
        }
        // Placed first and activated last, so the vehicle does not appear at its old position.
        vehicle->transform().setPosition(marker->transform().position());
        vehicle->transform().setRotation(marker->transform().rotation());
        vehicle->setActive(true);
    }
    links::setSourceOn(mainCam.get(), true);
    links::playSource(mainCam.get());
}

// Matches camera, movement and car controls to how the player moves now. StopAnimation uses it
// too, after an objective's animation.
void GameManager1::CheckActivePlayer() {
    if (playerOnFoot()) {
        links::setCameraOn(mainCam.get(), true);
        links::setThirdPersonMovement(mainCam.get(), true);
        setShown(carControls.get(), false);
    } else {
        setShown(carControls.get(), true);
        showDrivingCanvases();
    }
}

void GameManager1::updateObjective() {
    if (objectives.empty()) {
        eng::logWarning("mission: updateObjective with no mission running; ignored");
        return;
    }
    // With three objectives, a step from 1 to 2 shows the last one and the next step, to 3, is
    // past the end and wins. The objective left behind is not hidden here; StopAnimation does that
    // for its own.
    ++currentObjective;
    if (eng::Entity* next = runningObjective()) {
        next->setActive(true);
        return;
    }
    if (static_cast<size_t>(currentObjective) < objectives.size())
        return;  // a removed objective: nothing to show
    // Stopped before the three-second wait, so that the countdown does not turn a finished mission
    // into a loss.
    if (Timer* t = TimerRef.get()) t->stop = true;
    invoke("WinDelay", 3);
}

// Each call restarts the one-second wait, so several targets destroyed close together lead to one
// check. Separate checks could each find the objective empty and advance it twice.
void GameManager1::updateSubObjective() {
    cancelInvoke("checkAfterWait");
    invoke("checkAfterWait", 1);
}

void GameManager1::checkAfterWait() {
    // Tested here because a null from runningObjective below is read as a removed objective, which
    // would be wrong for an index outside the list.
    if (currentObjective < 0 || static_cast<size_t>(currentObjective) >= objectives.size()) return;
    eng::Entity* obj = runningObjective();
    // An objective removed as a whole has no targets left either.
    if (!obj || liveChildren(*obj) == 0) updateObjective();
}

// The effect stands where the active player is and is removed after 2 seconds.
void GameManager1::spawnBlast() {
    eng::Entity* p = activePlayer.get();
    if (blast.empty() || !p) return;
    // Both callers schedule LoseDelay after this, so an effect that fails to load must not throw
    // past here, or the loss would never be scheduled.
    try {
        eng::Entity* fx =
            world().resources().instantiate(blast.path, p->transform().position(), p->transform().rotation());
        world().remove(fx, 2);
    } catch (const eng::ContentError& e) {
        eng::logError("mission: the blast effect could not be made: ", e.what());
    }
}

void GameManager1::ReducePlayerHealth(float damage) {
    playerHealth -= damage;
    if (HealthSlider) HealthSlider->setValue(playerHealth);
    // deadOnce is true until the player dies, and BlastPlayer shares it, so only one of the two
    // starts a loss. From 100, hits of 40 leave 60, 20 and -20, and the third one kills; later
    // hits still lower the slider but stop here.
    if (playerHealth > 0 || !deadOnce) return;
    deadOnce = false;
    gameOver = true;
    if (playerOnFoot())
        links::fireTrigger(activePlayer.get(), "Dead");
    else
        spawnBlast();
    for (auto& s : disableShoot)
        setShown(s.get(), false);
    // The three seconds leave time for the death animation or the blast before the result appears.
    invoke("LoseDelay", 3);
}

// Kills at once whatever health is left; playerHealth and the slider are not touched. The
// vehicle's controller, sounds, camera target and motion are shut down before the blast is made at
// its position.
void GameManager1::BlastPlayer() {
    if (!deadOnce) return;
    deadOnce = false;
    gameOver = true;
    eng::Entity* p = activePlayer.get();
    links::setEnabled(p, "TankController", false);
    links::setEnabled(p, "TankSound", false);
    links::setSourceOn(p, false);
    links::setFollowTarget(mainCam.get(), nullptr);
    links::stopBody(p);
    spawnBlast();
    invoke("LoseDelay", 3);
}

void GameManager1::StopAnimation() {
    // Has to come before updateObjective, which moves the index on; afterwards this would hide the
    // next objective instead.
    setShown(runningObjective(), false);
    // CheckActivePlayer turns the camera on only for a player on foot, so a driving player needs
    // this line.
    links::setCameraOn(mainCam.get(), true);
    CheckActivePlayer();
    setShown(friendInCar.get(), true);
    updateObjective();
}

// Returns control to the walking character with full health. The camera is not switched here; that
// takes a call to SetCamera.
void GameManager1::SetPlayer() {
    activePlayer = playerChar.get();
    SetPlayerHealth();
}

void GameManager1::GameOver(bool status) {
    // The first result stands. If the time runs out while a loss is waiting its three seconds, the
    // later call is dropped.
    if (!callOnce) return;
    callOnce = false;
    // Saved before the result panel opens, so progress is stored even if the player quits from
    // there.
    flushPrefs();
    if (UIManager* ui = uiManRef.get()) ui->GameOverUI(status);
}

// Delayed steps such as "DelayAnim", "checkAfterWait" and "WinDelay" are scheduled by these names,
// so renaming an operation means changing its invoke and cancelInvoke strings too.
void GameManager1::describe(eng::Describe<GameManager1>& d) {
    d.field("playerChar", &GameManager1::playerChar);
    d.field("otherVehicles", &GameManager1::otherVehicles);
    d.field("Levels", &GameManager1::Levels);
    d.field("LevelSpots", &GameManager1::LevelSpots);
    d.field("mainCam", &GameManager1::mainCam);
    d.field("miniMap", &GameManager1::miniMap);
    d.field("blast", &GameManager1::blast);
    d.field("friendInCar", &GameManager1::friendInCar);
    d.field("disableShoot", &GameManager1::disableShoot);
    d.field("disableCanvas", &GameManager1::disableCanvas);
    d.field("HealthSlider", &GameManager1::HealthSlider);
    d.field("carControls", &GameManager1::carControls);
    d.field("gameOver", &GameManager1::gameOver);
    d.field("callOnce", &GameManager1::callOnce);
    d.field("deadOnce", &GameManager1::deadOnce);
    d.field("playerHealth", &GameManager1::playerHealth);
    d.field("HealthUpgrade", &GameManager1::HealthUpgrade);
    d.field("currentObjective", &GameManager1::currentObjective);
    d.field("targetTime", &GameManager1::targetTime);
    d.field("TimerRef", &GameManager1::TimerRef);
    d.field("currentLevel", &GameManager1::currentLevel);
    d.field("uiManRef", &GameManager1::uiManRef);
    d.field("activeLevel", &GameManager1::activeLevel);
    d.field("levelStats", &GameManager1::levelStats);
    d.field("activePlayer", &GameManager1::activePlayer);
    d.field("objectives", &GameManager1::objectives);
    d.field("carAudio", &GameManager1::carAudio);
    d.op("ShowMissionStatement", &GameManager1::ShowMissionStatement);
    d.op("AcceptMission", &GameManager1::AcceptMission);
    d.op("CancelMission", &GameManager1::CancelMission);
    d.op("PlayPreLevelAnimation", &GameManager1::PlayPreLevelAnimation);
    d.op("DelayAnim", &GameManager1::DelayAnim);
    d.op("DelayForAnim2", &GameManager1::DelayForAnim2);
    d.op("StartMission", &GameManager1::StartMission);
    d.op("CheckActivePlayer", &GameManager1::CheckActivePlayer);
    d.op("SetCamera", &GameManager1::SetCamera);
    d.op("updateObjective", &GameManager1::updateObjective);
    d.op("updateSubObjective", &GameManager1::updateSubObjective);
    d.op("checkAfterWait", &GameManager1::checkAfterWait);
    d.op("ReducePlayerHealth", &GameManager1::ReducePlayerHealth);
    d.op("BlastPlayer", &GameManager1::BlastPlayer);
    d.op("StopAnimation", &GameManager1::StopAnimation);
    d.op("SetPlayer", &GameManager1::SetPlayer);
    d.op("SetPlayerHealth", &GameManager1::SetPlayerHealth);
    d.op("GameOver", &GameManager1::GameOver);
    d.op("WinDelay", &GameManager1::WinDelay);
    d.op("LoseDelay", &GameManager1::LoseDelay);
}

ENG_COMPONENT(GameManager1)
