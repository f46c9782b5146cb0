/*
 * Offers a mission when an entity tagged Player enters the spot: the current language picks the
 * Chinese or the other text, which goes to the GameManager1 instance together with LinkedLevel.
 */
#include "gameplay/LevelSpot.h"

#include "gameplay/GameManager1.h"
#include "gameplay/language.h"

void LevelSpot::onEntered(eng::Entity& other) {
    if (!activeAndEnabled() || !other.compareTag("Player")) return;
    GameManager1* gm = GameManager1::instance.get();
    if (!gm) return;
    bool chinese = game::currentLanguage() == game::Language::Chinese;
    gm->ShowMissionStatement(chinese ? MissionDesc_CN : MissionDesc, LinkedLevel);
}

void LevelSpot::describe(eng::Describe<LevelSpot>& d) {
    d.field("MissionDesc", &LevelSpot::MissionDesc);
    d.field("MissionDesc_CN", &LevelSpot::MissionDesc_CN);
    d.field("LinkedLevel", &LevelSpot::LinkedLevel);
}

ENG_COMPONENT(LevelSpot)
