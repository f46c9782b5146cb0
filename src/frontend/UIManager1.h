#pragma once
// Not the HUD: that is UIManager (src/gameplay/hud/UIManager.h), the mission
// scene's HUD controller. Both names are the game's own.
//
// The one panel manager. Panels are made from the template "UI/" + their
// class name under the UI root "UI/Canvas", which is kept across scene loads,
// and found again by that name while they exist.
//
//   UIManager1::Instance().ShowPanel<MainPanel>();
//   UIManager1::Instance().GetPanel<LoadPanel>()->GoMain(action);
//   UIManager1::Instance().HidePanel<SettingPanel>();
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "frontend/BasePanel.h"
#include "platform/scene/world.h"

class UIManager1 : public eng::Service {
  public:
    explicit UIManager1(eng::World& world) : world_(world) {}
    // The manager of the running world, made on first use.
    static UIManager1& Instance();

    template <class T>
    T* ShowPanel() {
        return dynamic_cast<T*>(ShowPanel(keyOf<T>()));
    }
    template <class T>
    T* GetPanel() {
        return dynamic_cast<T*>(GetPanel(keyOf<T>()));
    }
    template <class T>
    void HidePanel() {
        HidePanel(keyOf<T>());
    }

    // The same by registry key (the class name). Null when the panel's template
    // is missing or is not a panel of that name; the fault is logged.
    BasePanel* ShowPanel(std::string_view key);
    BasePanel* GetPanel(std::string_view key);
    void HidePanel(std::string_view key);

    // The registered panel, without creating one.
    BasePanel* find(std::string_view key) const;
    // Whether a panel of that name can be made (its class and its template exist).
    bool canMake(std::string_view key);
    std::vector<std::string> registered() const;
    eng::Entity* canvas();
    // Builds a panel's tree now, kept out of the world, so that its first show in play
    // places it instead of parsing and building it then. Nothing is shown or listed.
    void prepare(std::string_view key);

    template <class T>
    static std::string keyOf() {
        const eng::TypeInfo* t = eng::TypeRegistry::find(typeid(T));
        return t ? t->name : std::string();
    }

    void onShutdown() override;

    std::map<std::string, eng::Handle<BasePanel>, std::less<>> panelDic;

  private:
    BasePanel* create(std::string_view key, bool hidden);
    eng::World& world_;
    eng::Handle<eng::Entity> canvasTrans;
    std::map<std::string, std::unique_ptr<eng::Entity>, std::less<>> prepared_;
};

// Console: "panels" lists the registered panels with their state.
std::string consolePanels(eng::World& world);
