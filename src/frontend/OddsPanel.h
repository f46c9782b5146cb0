#pragma once
// The odds of a game of chance: every prize with its chance, as the game's
// own draw computes it, and a note for what is not left to chance.
#include <string>
#include <vector>

#include "frontend/BasePanel.h"

class OddsPanel : public BasePanel {
  public:
    eng::Ref<eng::Label> title;
    eng::Ref<eng::Label> note;
    eng::Ref<eng::Button> closeBtn;
    // Row objects, each with the labels "Prize" and "Chance"; unused rows are hidden.
    std::vector<eng::Ref<eng::Entity>> rows;

    struct Row {
        std::string prize;
        std::string chance;
    };
    void Fill(const std::string& heading, const std::vector<Row>& lines, const std::string& footnote);

    static void describe(eng::Describe<OddsPanel>& d);

  protected:
    void Init() override;
};

// Opens the odds of each game; the texts are in the current language.
void ShowWheelOdds();
void ShowGirdOdds(const std::vector<int>& covered);
void ShowBagOdds();
void ShowOldWheelOdds();
