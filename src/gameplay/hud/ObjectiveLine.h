#pragma once
// The running objective on the HUD: its line of text in the player's language,
// and the minimap marks of its targets. Both follow the director's running
// objective; outside a mission the line is hidden and no target is marked.
//
// It works only when something changed (the objective or the language), so a
// standing frame costs a few pointer compares and allocates nothing.
#include <string>
#include <vector>

#include "core/language/language.h"
#include "platform/kits/minimap.h"
#include "platform/scene/component.h"
#include "platform/scene/types.h"
#include "platform/ui/ui.h"

// The line an objective shows, on the objective's object.
class ObjectiveText : public eng::Component {
  public:
    std::string EnglishText;
    std::string ChineseText;
    // A boarding objective's vehicle: its minimap mark shows while the objective runs.
    eng::Ref<eng::Entity> vehicle;
    static void describe(eng::Describe<ObjectiveText>& d);
};

// Also counts what is left of the running objective's targets by kind
// ("Gunmen 3/4"), on its own label, from the targets it had when it began.
class ObjectiveLine : public eng::Component {
  public:
    eng::Ref<eng::Entity> panel;  // shown while an objective with a line runs
    eng::Ref<eng::Label> label;
    eng::Ref<eng::Label> countLabel;

    // The kinds of target counted, by tag, in this order.
    static constexpr int kKinds = 3;
    // What is left of each kind and what there was ("Gunmen 3/4"), in `language`; empty without targets.
    static std::string countText(Language language, const int (&left)[kKinds], const int (&total)[kKinds]);
    static void countTextInto(Language language, const int (&left)[kKinds], const int (&total)[kKinds],
                              std::string& out);
    std::string shownCount() const;

    // The objective the HUD shows now; null outside a mission.
    eng::Entity* shownObjective() const { return shown_.get(); }

    void onStart() override;
    void onFrame() override;
    static void describe(eng::Describe<ObjectiveLine>& d);

  private:
    void refresh(eng::Entity* running);
    void markTargets(eng::Entity* running);
    void count(eng::Entity* running, bool fresh, bool retext);

    eng::Handle<eng::Entity> shown_;
    eng::Handle<eng::Entity> counted_;
    Language language_ = Language::English;
    bool fresh_ = true;  // nothing shown yet: the first frame sets everything
    std::vector<eng::MinimapIcon*> icons_;
    std::vector<ObjectiveText*> texts_;
    int left_[kKinds] = {}, total_[kKinds] = {};
    std::string lineText_, countText_;  // kept: a new objective's texts are made in their room
};
