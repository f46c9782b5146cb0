#include "gameplay/hud/ObjectiveLine.h"

#include "gameplay/hud/UIManager.h"
#include "gameplay/mission/GameManager1.h"
#include "platform/scene/world.h"

void ObjectiveText::describe(eng::Describe<ObjectiveText>& d) {
    d.field("EnglishText", &ObjectiveText::EnglishText);
    d.field("ChineseText", &ObjectiveText::ChineseText);
    d.field("vehicle", &ObjectiveText::vehicle);
}

namespace {
// The objective in play: none before the intro ends, after the last one, or once the mission is lost.
eng::Entity* runningObjective() {
    GameManager1* gm = GameManager1::instance.get();
    if (!gm || gm->gameOver || !gm->activeLevel) return nullptr;
    return gm->runningObjective();
}
}  // namespace

void ObjectiveLine::onStart() {
    refresh(runningObjective());
}

void ObjectiveLine::onFrame() {
    eng::Entity* running = runningObjective();
    if (fresh_ || running != shown_.get() || LanguageManager::mLanguage != language_) refresh(running);
}

void ObjectiveLine::refresh(eng::Entity* running) {
    fresh_ = false;
    shown_ = running;
    language_ = LanguageManager::mLanguage;
    const ObjectiveText* line = running ? running->get<ObjectiveText>() : nullptr;
    std::optional<std::string> text =
        line ? labelText(language_, line->ChineseText, line->EnglishText) : std::nullopt;
    if (text && label) setLabelText(label.get(), *text);
    if (eng::Entity* p = panel.get()) p->setActive(text.has_value() && !text->empty());
    markTargets(running);
}

void ObjectiveLine::markTargets(eng::Entity* running) {
    GameManager1* gm = GameManager1::instance.get();
    eng::Entity* levels = gm ? gm->Levels.get() : nullptr;
    if (!levels) return;
    // Every mark below the missions belongs to some objective's target; only the running one's show.
    levels->getAllInChildrenInto(icons_, true);
    for (eng::MinimapIcon* icon : icons_) {
        eng::Entity& e = icon->entity();
        icon->setEnabled(running && (&e == running || e.isDescendantOf(*running)));
    }
    // Vehicles stand outside the missions and serve more than one: all off, then the running one's on.
    auto vehicleMark = [](const ObjectiveText* t) -> eng::MinimapIcon* {
        eng::Entity* v = t ? t->vehicle.get() : nullptr;
        return v ? v->get<eng::MinimapIcon>() : nullptr;
    };
    levels->getAllInChildrenInto(texts_, true);
    for (ObjectiveText* t : texts_)
        if (eng::MinimapIcon* icon = vehicleMark(t)) icon->setEnabled(false);
    if (eng::MinimapIcon* icon = vehicleMark(running ? running->get<ObjectiveText>() : nullptr))
        icon->setEnabled(true);
}

void ObjectiveLine::describe(eng::Describe<ObjectiveLine>& d) {
    d.field("panel", &ObjectiveLine::panel);
    d.field("label", &ObjectiveLine::label);
}

ENG_COMPONENT(ObjectiveText)
ENG_COMPONENT(ObjectiveLine)
