#pragma once
// The privacy entry scene and the privacy text view. Consent is stored only
// when the player presses the agree button (onEnter); nothing else writes it.
#include <string>
#include <string_view>

#include "core/wallet/keys.h"
#include "platform/scene/types.h"
#include "platform/ui/ui.h"

// The preference key and value of the player's consent.
inline constexpr std::string_view kPrivacyConsentKey = game::keys::PrivacyConsent.name;
inline constexpr std::string_view kPrivacyConsentValue = "Agreed";

// In the scene "VoPrivacyPolicy". It opens the game (build index 1, the start
// scene) as soon as it starts.
class VoPrivacyPolicy : public eng::Component {
  public:
    void openGame();
    void showPPScene();
    void showPP();   // the host shows its policy
    void onExit();   // the host quits
    void onEnter();  // the player agrees

    void onStart() override;
    void onRemove() override;

    static void describe(eng::Describe<VoPrivacyPolicy>& d) {
        d.op("openGame", &VoPrivacyPolicy::openGame);
        d.op("showPPScene", &VoPrivacyPolicy::showPPScene);
        d.op("showPP", &VoPrivacyPolicy::showPP);
        d.op("onExit", &VoPrivacyPolicy::onExit);
        d.op("onEnter", &VoPrivacyPolicy::onEnter);
    }

  private:
    bool fromHost(bool jump);
};

// Shows the privacy text that the host sends.
class VoPPDetails : public eng::Component {
  public:
    eng::Ref<eng::Label> contetText;
    eng::Ref<eng::Entity> View;
    eng::Ref<eng::ScrollView> scrollView;

    // Asks the host for the text; the view opens when it arrives.
    void show();
    void hide();

    static void describe(eng::Describe<VoPPDetails>& d) {
        d.field("contetText", &VoPPDetails::contetText);
        d.field("View", &VoPPDetails::View);
        d.field("scrollView", &VoPPDetails::scrollView);
        d.op("show", &VoPPDetails::show);
        d.op("hide", &VoPPDetails::hide);
    }

  private:
    void received(const std::string& text);
};
