/*
 * Drives the settings, quit, log-out and sidebar panels. Each Init connects the buttons to
 * actions, and opening and closing goes mostly through the UIManager1 singleton, which finds a
 * panel by its type. The settings panel is the way to the quit and log-out panels, and it adapts
 * itself to a channel record delivered by the host. ShowPanel and HidePanel overrides pair the
 * visual change with a call to AdShow. Host callbacks hold handles instead of raw pointers, so
 * they test whether the panel still exists before touching it.
 */
#include "frontend/settings_panels.h"

#include "core/language/language.h"
#include "core/wallet/BrawnManager.h"
#include "frontend/BKMusic.h"
#include "frontend/UIManager1.h"
#include "host/ads/ad_show.h"
#include "host/bridge/client_ide.h"
#include "host/bridge/client_ide_system.h"

ENG_COMPONENT(SettingPanel)
ENG_COMPONENT(ExitPanel)
ENG_COMPONENT(LogoutPanel)
ENG_COMPONENT(SidebarPanel)

namespace {
void show(eng::Ref<eng::Button>& b, bool on) {
    if (eng::Button* button = b.get()) button->entity().setActive(on);
}
}  // namespace

// Fits the panel to the channel record: the log-out button and mail line follow its flags, and the
// mail prefix follows the current language. The three oppo channels also lose all four music and
// sound buttons.
void SettingPanel::onChannel(const ChannelObj& record) {
    show(logoutBtn, record.showLogout);
    if (eng::Label* l = email.get()) {
        l->entity().setActive(record.showMail);
        l->text = (LanguageManager::mLanguage == Language::Chinese ? "客服邮箱:" : "Email:") + record.mail;
    }
    const Channel c = record.initChannel;
    if (c == Channel::oppo || c == Channel::oppo_rpk || c == Channel::oppo_o_rpk)
        for (auto* b : {&musicOpenBtn, &musicCloseBtn, &soundOpenBtn, &soundCloseBtn})
            show(*b, false);
}

void SettingPanel::Init() {
    // The listener keeps a handle, not this, because the record may arrive after the panel is
    // destroyed; get() then gives null and the record is dropped.
    ClientIdeSystem::Control(
        ClientIde::ChannelInfo,
        ClientIdeSystem::ChannelListener([self = eng::Handle<SettingPanel>(this)](const ChannelObj& record) {
            if (SettingPanel* p = self.get()) p->onChannel(record);
        }));
    wire(closeBtn, [] { UIManager1::Instance().HidePanel<SettingPanel>(); });
    // Calls the quit panel's own ShowPanel, so its override decides between asking the player and
    // quitting at once.
    wire(exitBtn, [] {
        if (BasePanel* p = UIManager1::Instance().GetPanel<ExitPanel>()) p->ShowPanel();
    });
    wire(logoutBtn, [] { UIManager1::Instance().ShowPanel<LogoutPanel>(); });
    // The open and close buttons share one place: each click swaps which of the two is visible
    // before telling the music player, so the swap happens even when no player exists.
    wire(musicOpenBtn, [this] {
        show(musicCloseBtn, true);
        show(musicOpenBtn, false);
        if (BKMusic* m = BKMusic::instance.get()) m->OpenSounds();
    });
    wire(musicCloseBtn, [this] {
        show(musicCloseBtn, false);
        show(musicOpenBtn, true);
        if (BKMusic* m = BKMusic::instance.get()) m->StopSounds();
    });
}

void SettingPanel::ShowPanel() {
    PanelFadeIn();
    BrawnManager& bm = BrawnManager::Instance();
    // A stored value of 0 means off. With music at 0 the open button shows and the close button
    // hides; any other value gives the reverse, so one button of each pair is visible.
    const bool musicOff = bm.MusicValue() == 0, soundOff = bm.SoundValue() == 0;
    show(musicOpenBtn, musicOff);
    show(musicCloseBtn, !musicOff);
    show(soundOpenBtn, soundOff);
    show(soundCloseBtn, !soundOff);
    ClientIdeSystem::Control(ClientIde::Native, "101", true);
}

void SettingPanel::HidePanel(std::function<void()> callback) {
    BasePanel::HidePanel(std::move(callback));
    AdShow::AdHome();
}

void SettingPanel::describe(eng::Describe<SettingPanel>& d) {
    d.base<BasePanel>();
    d.field("closeBtn", &SettingPanel::closeBtn);
    d.field("musicOpenBtn", &SettingPanel::musicOpenBtn);
    d.field("musicCloseBtn", &SettingPanel::musicCloseBtn);
    d.field("soundOpenBtn", &SettingPanel::soundOpenBtn);
    d.field("soundCloseBtn", &SettingPanel::soundCloseBtn);
    d.field("exitBtn", &SettingPanel::exitBtn);
    d.field("logoutBtn", &SettingPanel::logoutBtn);
    d.field("email", &SettingPanel::email);
}

void ExitPanel::ShowPanel() {
    // The channel answer may come after this panel is gone.
    eng::Handle<ExitPanel> self(this);
    // Nothing fades in here directly. AdQuitFrom receives two outcomes: the first shows this panel
    // for the player to confirm, the second quits without asking.
    AdShow::AdQuitFrom(
        [self] {
            AdShow::AdCom();
            if (ExitPanel* p = self.get()) p->PanelFadeIn();
        },
        [self] {
            // Quitting must not depend on the panel: if it is gone there is nothing to hide, and
            // AdQuit is called directly.
            if (ExitPanel* p = self.get())
                p->ExitGame();
            else
                AdShow::AdQuit();
        });
}

// Shared by the yes button and the no-question path of ShowPanel; the panel is hidden before the
// quit request goes out.
void ExitPanel::ExitGame() {
    UIManager1::Instance().HidePanel<ExitPanel>();
    AdShow::AdQuit();
}

void ExitPanel::Init() {
    wire(noBtn, [] { UIManager1::Instance().HidePanel<ExitPanel>(); });
    wire(yesBtn, [this] { ExitGame(); });
}

void ExitPanel::describe(eng::Describe<ExitPanel>& d) {
    d.base<BasePanel>();
    d.field("noBtn", &ExitPanel::noBtn);
    d.field("yesBtn", &ExitPanel::yesBtn);
    d.op("ExitGame", &ExitPanel::ExitGame);
}

void LogoutPanel::ShowPanel() {
    PanelFadeIn();
    AdShow::AdCom();
}

void LogoutPanel::HidePanel(std::function<void()> callback) {
    BasePanel::HidePanel(std::move(callback));
    AdShow::AdHome();
}

void LogoutPanel::LogoutGame() {
    AdShow::AdLogout();
}

void LogoutPanel::Init() {
    wire(noBtn, [] { UIManager1::Instance().HidePanel<LogoutPanel>(); });
    wire(yesBtn, [this] { LogoutGame(); });
}

void LogoutPanel::describe(eng::Describe<LogoutPanel>& d) {
    d.base<BasePanel>();
    d.field("noBtn", &LogoutPanel::noBtn);
    d.field("yesBtn", &LogoutPanel::yesBtn);
    d.op("LogoutGame", &LogoutPanel::LogoutGame);
}

void SidebarPanel::ShowPanel() {
    PanelFadeIn();
    AdShow::AdInGame();
}

void SidebarPanel::Init() {
    // These two play the sound before the hide, not after their action.
    if (eng::Button* b = okBtm.get())
        b->addListener([] {
            AdShow::AdSideBar();
            buttonSound();
            UIManager1::Instance().HidePanel<SidebarPanel>();
        });
    if (eng::Button* b = closeBtn.get())
        b->addListener([] {
            buttonSound();
            UIManager1::Instance().HidePanel<SidebarPanel>();
        });
}

void SidebarPanel::describe(eng::Describe<SidebarPanel>& d) {
    d.base<BasePanel>();
    d.field("okBtm", &SidebarPanel::okBtm);
    d.field("closeBtn", &SidebarPanel::closeBtn);
}
