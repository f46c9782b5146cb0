/*
 * Turns a collider entering the trigger into a mission offer: its object is tested for the
 * player's tag, then the director gets the authored text and mission index.
 */
#include "gameplay/mission/LevelSpot.h"

#include "core/language/language.h"
#include "gameplay/mission/GameManager1.h"
#include "gameplay/mission/kit_links.h"

void LevelSpot::onEntered(eng::Entity& other) {
    if (!activeAndEnabled() || !other.compareTag("Player")) return;
    GameManager1* gm = GameManager1::instance.get();
    if (!gm) return;
    // Read at each entry, so a language switch shows in the next offer.
    bool chinese = LanguageManager::mLanguage == Language::Chinese;
    gm->ShowMissionStatement(chinese ? MissionDesc_CN : MissionDesc, LinkedLevel);
}

void LevelSpot::onTriggerEnter(eng::Collider& other) {
    onEntered(game::links::enteringObject(other, "Player"));
}

void LevelSpot::describe(eng::Describe<LevelSpot>& d) {
    d.field("MissionDesc", &LevelSpot::MissionDesc);
    d.field("MissionDesc_CN", &LevelSpot::MissionDesc_CN);
    d.field("LinkedLevel", &LevelSpot::LinkedLevel);
}

ENG_COMPONENT(LevelSpot)
