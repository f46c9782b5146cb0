/*
 * Runs the HUD's sounds, its drop-off scene and the end of play. A drop-off starts in
 * PlayPickDropAnim, which hides the canvases, switches the main camera over and leaves the rest to
 * two delayed calls that find their animation through animNum. The end of play goes through
 * GameOverUI, which pays a win into the store and opens the result panel. The canvases, camera and
 * mission data are reached through GameManager1::instance, which is tested for null at each use.
 */
#include "gameplay/UIManager.h"

#include "frontend/UIManager1.h"
#include "gameplay/GameManager1.h"
#include "gameplay/LevelStats.h"
#include "gameplay/kit_links.h"
#include "gameplay/store.h"
#include "platform/log.h"
#include "platform/world.h"

using namespace game;

void UIManager::onStart() {
    // The source found on this entity replaces whatever the described field held before.
    myAudio = entity().get<eng::AudioSource>();
}

void UIManager::playOnce(const eng::AudioClipRef& clip) {
    if (myAudio && clip) myAudio->playOnce(clip);
}

void UIManager::PlayButtonSound() {
    if (myAudio) myAudio->play();
}

void UIManager::ShowInstallmentDialog() {
    if (installmentDialog) installmentDialog->setActive(true);
}

// Turns a drop-off number into its animation, or null for a negative number, one past the list or
// an empty entry, so callers need a single null test.
eng::Entity* UIManager::dropOff(int no) const {
    if (no < 0 || static_cast<size_t>(no) >= animPickDropPoint.size()) return nullptr;
    return animPickDropPoint[static_cast<size_t>(no)].get();
}

void UIManager::PlayPickDropAnim(int no) {
    // Looked up before anything changes, so a bad number leaves the canvases and the camera as
    // they were.
    eng::Entity* anim = dropOff(no);
    if (!anim) {
        eng::logError("HUD: no drop-off animation ", no, " in animPickDropPoint of \"", entity().path(),
                      "\"");
        return;
    }
    // The delayed calls below carry no argument; they read the number from here.
    animNum = no;
    DisableCanvas();
    GameManager1* gm = GameManager1::instance.get();
    eng::Entity* cam = gm ? gm->mainCam.get() : nullptr;
    links::setCameraOn(cam, false);
    links::setThirdPersonMovement(cam, true);
    if (friendInCar) friendInCar->setActive(true);
    anim->setActive(true);
    invoke("disableFriend", 2.5);
    invoke("DisablePickDropAnim", 8);
}

void UIManager::disableFriend() {
    if (eng::Entity* anim = dropOff(animNum))
        if (eng::Entity* passenger = anim->child(0)) passenger->setActive(false);
}

void UIManager::DisablePickDropAnim() {
    GameManager1* gm = GameManager1::instance.get();
    if (gm) {
        // Brings back just entries 2 and 3 of the list that DisableCanvas hid in full;
        // EnableCanvas is the call that shows every entry.
        for (size_t i : {size_t{2}, size_t{3}})
            if (i < gm->disableCanvas.size() && gm->disableCanvas[i]) gm->disableCanvas[i]->setActive(true);
        links::setCameraOn(gm->mainCam.get(), true);
        links::setThirdPersonMovement(gm->mainCam.get(), false);
    }
    if (eng::Entity* anim = dropOff(animNum)) anim->setActive(false);
}

void UIManager::DisableCanvas() {
    if (GameManager1* gm = GameManager1::instance.get())
        for (auto& c : gm->disableCanvas)
            if (c) c->setActive(false);
}

void UIManager::EnableCanvas() {
    if (GameManager1* gm = GameManager1::instance.get())
        for (auto& c : gm->disableCanvas)
            if (c) c->setActive(true);
}

// A win adds the mission's levelPoints to "Real_Cash" and flushes before the panel opens; a loss
// leaves the store alone. Without mission data a win still gets its sound and its panel, but no
// pay.
void UIManager::GameOverUI(bool status) {
    if (status) {
        GameManager1* gm = GameManager1::instance.get();
        LevelStats* stats = gm ? gm->levelStats.get() : nullptr;
        if (stats) {
            prefs().setInt("Real_Cash", addCash(prefs().getInt("Real_Cash"), stats->levelPoints));
        } else {
            eng::logError("HUD: a win without a mission's data; nothing is paid");
        }
        flushPrefs();
        resultPanel = "WinPanel";
        playOnce(gameWin);
    } else {
        resultPanel = "LostPanel";
        playOnce(gameLose);
    }
    for (auto& a : stopAudios)
        if (a) a->setEnabled(false);
    UIManager1::Instance().ShowPanel(resultPanel);
}

void UIManager::describe(eng::Describe<UIManager>& d) {
    d.field("missionStatementDialog", &UIManager::missionStatementDialog);
    d.field("installmentDialog", &UIManager::installmentDialog);
    d.field("missionText", &UIManager::missionText);
    d.field("gameWin", &UIManager::gameWin);
    d.field("gameLose", &UIManager::gameLose);
    d.field("myAudio", &UIManager::myAudio);
    d.field("stopAudios", &UIManager::stopAudios);
    d.field("animPickDropPoint", &UIManager::animPickDropPoint);
    d.field("animNum", &UIManager::animNum);
    d.field("friendInCar", &UIManager::friendInCar);
    d.field("resultPanel", &UIManager::resultPanel);
    d.op("PlayButtonSound", &UIManager::PlayButtonSound);
    d.op("ShowInstallmentDialog", &UIManager::ShowInstallmentDialog);
    d.op("PlayPickDropAnim", &UIManager::PlayPickDropAnim);
    d.op("disableFriend", &UIManager::disableFriend);
    d.op("DisablePickDropAnim", &UIManager::DisablePickDropAnim);
    d.op("DisableCanvas", &UIManager::DisableCanvas);
    d.op("EnableCanvas", &UIManager::EnableCanvas);
    d.op("GameOverUI", &UIManager::GameOverUI);
}

ENG_COMPONENT(UIManager)
