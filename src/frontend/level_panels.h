#pragma once
// The level list, paged, whose unlocked buttons start a level for one stamina
// point, and the offer that unlocks the next level (or, from the video-skin
// shop, a skin) for a rewarded video.
#include <vector>

#include "frontend/BasePanel.h"

class LevelPanel : public BasePanel {
  public:
    // One per level in level order; each has a button and, as its second child, a lock.
    std::vector<eng::Ref<eng::Entity>> levelButtons;
    std::vector<eng::Ref<eng::Entity>> pages;
    eng::Ref<eng::Button> CloseBtn;
    int pageIndex = 0;

    void GetClickLevelID(int levelID);
    void UnLocked();
    void LockLevels();
    void SetUnLockingStatus();
    void PagePrev();
    void PageNext();
    void ShowPanel() override;
    void HidePanel(std::function<void()> callback) override;
    static void describe(eng::Describe<LevelPanel>& d);

  protected:
    void Init() override;

  private:
    void showPage();
};

class UnlockPanel : public BasePanel {
  public:
    eng::Ref<eng::Button> unLockBtn, closeBtn;
    eng::Ref<eng::Label> message;
    // Opened by the video-skin shop: the video pays that shop's skin, not a level.
    bool skinOffer = false;

    void UnLockLevel();
    // Turns the offer into the video-skin shop's: its text and what the video pays.
    void OfferSkin();
    void ShowPanel() override;
    void HidePanel(std::function<void()> callback) override;
    static void describe(eng::Describe<UnlockPanel>& d);

  protected:
    void Init() override;
};
