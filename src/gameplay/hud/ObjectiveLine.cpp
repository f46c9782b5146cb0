#include "gameplay/hud/ObjectiveLine.h"

#include <algorithm>
#include <charconv>

#include "gameplay/hud/UIManager.h"
#include "gameplay/mission/GameManager1.h"
#include "platform/base/log.h"
#include "platform/scene/world.h"

void ObjectiveText::describe(eng::Describe<ObjectiveText>& d) {
    d.field("EnglishText", &ObjectiveText::EnglishText);
    d.field("ChineseText", &ObjectiveText::ChineseText);
    d.field("vehicle", &ObjectiveText::vehicle);
}

namespace {
constexpr const char* kKindTags[ObjectiveLine::kKinds] = {"Enemy", "car", "heli"};
constexpr const char* kKindsEnglish[ObjectiveLine::kKinds] = {"Gunmen", "Cars", "Gunships"};
constexpr const char* kKindsChinese[ObjectiveLine::kKinds] = {"枪手", "汽车", "炮艇"};

// The objective in play: none before the intro ends, after the last one, or once the mission is lost.
eng::Entity* runningObjective() {
    GameManager1* gm = GameManager1::instance.get();
    if (!gm || gm->gameOver || !gm->activeLevel) return nullptr;
    return gm->runningObjective();
}
}  // namespace

void ObjectiveLine::onStart() {
    // The texts a new objective puts on the HUD fit in room made now, not in play.
    size_t longest = 0;
    for (const ObjectiveText* t : world().findAll<ObjectiveText>(true))
        longest = std::max({longest, t->EnglishText.size(), t->ChineseText.size()});
    lineText_.reserve(longest);
    if (eng::Label* l = label.get()) l->text.reserve(longest);
    constexpr size_t kCountRoom = 96;  // three kinds with their numbers, either language
    countText_.reserve(kCountRoom);
    if (eng::Label* l = countLabel.get()) l->text.reserve(kCountRoom);
    refresh(runningObjective());
}

void ObjectiveLine::onFrame() {
    eng::Entity* running = runningObjective();
    if (fresh_ || running != shown_.get() || LanguageManager::mLanguage != language_)
        refresh(running);
    else
        count(running, false, false);
}

std::string ObjectiveLine::countText(Language language, const int (&left)[kKinds],
                                     const int (&total)[kKinds]) {
    std::string out;
    countTextInto(language, left, total, out);
    return out;
}

void ObjectiveLine::countTextInto(Language language, const int (&left)[kKinds], const int (&total)[kKinds],
                                  std::string& out) {
    out.clear();
    auto number = [&out](int n) {
        char digits[16];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
        out.append(digits, end);
    };
    for (int k = 0; k < kKinds; ++k) {
        if (total[k] <= 0) continue;
        if (!out.empty()) out += "   ";
        out += language == Language::Chinese ? kKindsChinese[k] : kKindsEnglish[k];
        out += ' ';
        number(left[k]);
        out += '/';
        number(total[k]);
    }
}

std::string ObjectiveLine::shownCount() const {
    const eng::Label* l = countLabel.get();
    return l && l->activeAndEnabled() ? l->text : std::string();
}

void ObjectiveLine::count(eng::Entity* running, bool fresh, bool retext) {
    int left[kKinds] = {};
    if (running)
        for (auto& c : running->children()) {
            if (c->removalPending()) continue;
            for (int k = 0; k < kKinds; ++k)
                if (c->compareTag(kKindTags[k])) ++left[k];
        }
    bool changed = fresh || retext;
    for (int k = 0; k < kKinds; ++k) {
        // Targets are counted from what the objective began with; one added later raises the total.
        if (fresh) total_[k] = left[k];
        if (left[k] > total_[k]) total_[k] = left[k], changed = true;
        if (left[k] != left_[k]) left_[k] = left[k], changed = true;
    }
    eng::Label* l = countLabel.get();
    if (!changed || !l) return;
    countTextInto(language_, left_, total_, countText_);
    l->entity().setActive(!countText_.empty());
    if (!countText_.empty()) setLabelText(l, countText_);
}

void ObjectiveLine::refresh(eng::Entity* running) {
    fresh_ = false;
    shown_ = running;
    language_ = LanguageManager::mLanguage;
    const ObjectiveText* line = running ? running->get<ObjectiveText>() : nullptr;
    // As labelText has it: the version in the player's language, else the label keeps what it has.
    const std::string_view chosen = !line                            ? std::string_view()
                                    : language_ == Language::Chinese ? line->ChineseText
                                                                     : line->EnglishText;
    if (!chosen.empty()) {
        withLineBreaksInto(chosen, lineText_);
        if (label) setLabelText(label.get(), lineText_);
    }
    if (eng::Entity* p = panel.get()) p->setActive(!chosen.empty() && !lineText_.empty());
    // Back to an objective already counted (a language switch): keep its totals.
    count(running, running != counted_.get(), true);
    counted_ = running;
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
    d.field("countLabel", &ObjectiveLine::countLabel);
    d.property("count", &ObjectiveLine::shownCount);
}

ENG_COMPONENT(ObjectiveText)
ENG_COMPONENT(ObjectiveLine)
