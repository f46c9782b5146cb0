#pragma once
// The nine-cell draw: a 3 x 3 board of covered prizes. Each draw uncovers one
// cell not won yet; two draws are free per opening while eight or nine cells
// are covered, every other one costs a rewarded video. Won cells stay
// uncovered for good ("GirdBox" + cell id).
#include <vector>

#include "frontend/BasePanel.h"
#include "platform/pictures/image.h"

class GirdItem : public eng::Component {
  public:
    int id = 0;
    int state = 0;  // 0 covered, 1 won
    eng::Ref<eng::Entity> box;

    void InitItem() { UpdateState(state); }
    void UpdateState(int s);
    static void describe(eng::Describe<GirdItem>& d);
};

class GirdImg : public eng::Component {
  public:
    int id = 0;
    int type = 1;  // 1 coins, 2 stamina
    int state = 0;
    eng::Handle<eng::Picture> reward;

    void InitItem();
    void ShowImg();
    static void describe(eng::Describe<GirdImg>& d);
};

class GirdPanel : public BasePanel {
  public:
    eng::Ref<eng::Button> closeBtn, openBtn, freeBtn, oddsBtn;
    std::vector<eng::Ref<GirdItem>> Items;
    std::vector<eng::Ref<GirdImg>> imgs;
    std::vector<eng::Sprite> sprites;  // 0 coins, 1 stamina
    std::vector<int> dwIds{0, 1, 2, 3, 4, 5, 6, 7, 8};
    int drawCount = 0;
    int drawLimitCount = 2;

    static int GetDrawType(int dwId);
    eng::Sprite GetImg(int type) const;
    void DrawBox();
    void AdDrawBox();
    void OnDraw(int dwId);

    void ShowPanel() override;
    static void describe(eng::Describe<GirdPanel>& d);

  protected:
    void Init() override;

  private:
    // Pays a cell, records it as won and shows the prize.
    static void payCell(int dwId);
    void drawOne();
    void offerVideo();
};
