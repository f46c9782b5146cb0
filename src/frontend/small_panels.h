#pragma once
// The small shared panels: the message box, the prize popup and the in-game
// overlay; and the notice that stands in for a panel not made yet.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/BasePanel.h"
#include "platform/pictures/image.h"

class MsgPanel : public BasePanel {
  public:
    eng::Ref<eng::Label> message;
    eng::Ref<eng::Button> okBtm;

    // The text of the current language.
    void setMessage(std::string_view chinese, std::string_view english);
    void ShowPanel() override;
    static void describe(eng::Describe<MsgPanel>& d);

  protected:
    void Init() override;
};

class TipsPanel : public BasePanel {
  public:
    eng::Ref<eng::Picture> image;
    eng::Ref<eng::Label> countText;
    eng::Ref<eng::Button> getBtn;
    std::vector<eng::Sprite> sprites;  // 0 coins, 1 stamina
    std::function<void()> GetAction;

    // Type 2 shows the stamina picture, any other the coin picture.
    void UpdateContext(int type, int count, std::function<void()> cellBack);
    // Opens the panel on a prize; `cellBack` runs when the player takes it.
    static void Present(int type, int count, std::function<void()> cellBack);
    void ShowPanel() override;
    static void describe(eng::Describe<TipsPanel>& d);

  protected:
    void Init() override;
};

class GamePanel : public BasePanel {
  public:
    eng::Ref<eng::Button> pauseBtn;
    eng::Ref<eng::Button> settingBtn;

    void ShowPanel() override;
    void HidePanel(std::function<void()> callback) override;
    void onFrame() override;
    // Not over a win or loss panel, nor during a scene change.
    static bool canPause();
    static void describe(eng::Describe<GamePanel>& d);

  protected:
    void Init() override;
};

// Panels that later screens bring; until a panel's class and template exist,
// opening it shows a plain "coming soon" message instead.
const std::vector<std::string>& awaitedPanels();
// Shows the panel named `key` when it can be made, else the notice. Returns
// the panel shown (the notice's MsgPanel in the second case).
BasePanel* showPanelOrNotice(std::string_view key);
