/*
 * Declares four panels on BasePanel, each wiring its own buttons in the protected Init().
 */
#pragma once
// The settings branch: the settings panel with the mute switch, the exit and
// logout confirmations, and the sidebar card.
#include "frontend/BasePanel.h"

class SettingPanel : public BasePanel {
  public:
    eng::Ref<eng::Button> closeBtn, musicOpenBtn, musicCloseBtn, soundOpenBtn, soundCloseBtn, exitBtn,
        logoutBtn;
    eng::Ref<eng::Label> email;

    void ShowPanel() override;
    void HidePanel(std::function<void()> callback) override;
    static void describe(eng::Describe<SettingPanel>& d);

  protected:
    void Init() override;

  private:
    // Called by the listener that Init registers, once the channel record is there.
    void onChannel(const ChannelObj& record);
};

// ShowPanel only puts the question to the channel, so the fade-in may come later or not at all.
class ExitPanel : public BasePanel {
  public:
    eng::Ref<eng::Button> noBtn, yesBtn;
    void ShowPanel() override;
    void ExitGame();
    static void describe(eng::Describe<ExitPanel>& d);

  protected:
    void Init() override;
};

class LogoutPanel : public BasePanel {
  public:
    eng::Ref<eng::Button> noBtn, yesBtn;
    void ShowPanel() override;
    void HidePanel(std::function<void()> callback) override;
    void LogoutGame();
    static void describe(eng::Describe<LogoutPanel>& d);

  protected:
    void Init() override;
};

// Has no HidePanel of its own, so unlike the settings and logout panels it makes no AdHome call
// when hidden.
class SidebarPanel : public BasePanel {
  public:
    eng::Ref<eng::Button> okBtm, closeBtn;
    void ShowPanel() override;
    static void describe(eng::Describe<SidebarPanel>& d);

  protected:
    void Init() override;
};
