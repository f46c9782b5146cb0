#pragma once
// Advert entrances switched by the channel record. Each switch asks for the
// record when it starts; the answer is applied to every switch of that kind in
// the scene, shown or hidden, and holds until the next answer.
#include "host/bridge/client_ide.h"
#include "platform/scene/types.h"
#include "platform/ui/ui.h"

// Asks for the channel record at start; Self::applyChannel runs on every
// object of the kind when it arrives.
template <class Self>
class ChannelSwitch : public eng::Component {
  public:
    void onStart() override;
};

class AdShowIcon : public ChannelSwitch<AdShowIcon> {
  public:
    static void applyChannel(AdShowIcon& s, const ChannelObj& c);
};

class AdShowSideBar : public ChannelSwitch<AdShowSideBar> {
  public:
    static void applyChannel(AdShowSideBar& s, const ChannelObj& c);
};

// Hidden on the oppo channels, shown everywhere else.
class AdShowTurn : public ChannelSwitch<AdShowTurn> {
  public:
    static void applyChannel(AdShowTurn& s, const ChannelObj& c);
};

// A settings-style view: its entries follow the record's switches.
class AdShowView : public ChannelSwitch<AdShowView> {
  public:
    eng::Ref<eng::Entity> policyButton, moreButton, resButton;
    eng::Ref<eng::Label> emailText;

    static void applyChannel(AdShowView& s, const ChannelObj& c);

    void OnClickPolicyButton();
    void OnClickMoreButton();
    void OnClickQuitButton();
    void OnClickLogoutButton();

    static void describe(eng::Describe<AdShowView>& d) {
        d.field("policyButton", &AdShowView::policyButton);
        d.field("moreButton", &AdShowView::moreButton);
        d.field("resButton", &AdShowView::resButton);
        d.field("emailText", &AdShowView::emailText);
        d.op("OnClickPolicyButton", &AdShowView::OnClickPolicyButton);
        d.op("OnClickMoreButton", &AdShowView::OnClickMoreButton);
        d.op("OnClickQuitButton", &AdShowView::OnClickQuitButton);
        d.op("OnClickLogoutButton", &AdShowView::OnClickLogoutButton);
    }
};

// Asks the host for its icon advert when it starts.
class AdShowNotBtnView : public eng::Component {
  public:
    void onStart() override;
};

// The e-mail line of AdShowView in the current language.
std::string contactLine(const std::string& mail);
