/*
 * Shows or hides scene objects according to the host's channel record. A starting switch queues a
 * listener through ClientIdeSystem, and when the record arrives the listener hands it to
 * applyChannel for the switches of its kind. AdShowView also forwards its button clicks to AdShow,
 * and AdShowNotBtnView sends one request without waiting for a record.
 */
#include "host/ads/ad_switches.h"

#include "core/language/language.h"
#include "host/ads/ad_show.h"
#include "host/bridge/client_ide_system.h"
#include "platform/scene/world.h"

ENG_COMPONENT(AdShowIcon)
ENG_COMPONENT(AdShowSideBar)
ENG_COMPONENT(AdShowTurn)
ENG_COMPONENT(AdShowView)
ENG_COMPONENT(AdShowNotBtnView)

template <class Self>
void ChannelSwitch<Self>::onStart() {
    // The receiver keeps the listener and lives in this world, so the world
    // outlives it; the switches themselves may be long gone when it runs.
    eng::World* world = &this->world();
    ClientIdeSystem::Control(ClientIde::ChannelInfo,
                             ClientIdeSystem::ChannelListener([world](const ChannelObj& c) {
                                 // The search must take in hidden objects: a switch turned off by
                                 // one record has to be found when a later record turns it on.
                                 for (Self* s : world->findAll<Self>(true))
                                     Self::applyChannel(*s, c);
                             }));
}

// The body of onStart is in this file alone, so a new kind of switch needs its own line here or it
// will not link.
template class ChannelSwitch<AdShowIcon>;
template class ChannelSwitch<AdShowSideBar>;
template class ChannelSwitch<AdShowTurn>;
template class ChannelSwitch<AdShowView>;

void AdShowIcon::applyChannel(AdShowIcon& s, const ChannelObj& c) {
    s.entity().setActive(c.showAdIcon);
}

void AdShowSideBar::applyChannel(AdShowSideBar& s, const ChannelObj& c) {
    s.entity().setActive(c.showSideCard);
}

void AdShowTurn::applyChannel(AdShowTurn& s, const ChannelObj& c) {
    // A channel outside these three leaves the object shown.
    bool oppo = c.initChannel == Channel::oppo || c.initChannel == Channel::oppo_rpk ||
                c.initChannel == Channel::oppo_o_rpk;
    s.entity().setActive(!oppo);
}

std::string contactLine(const std::string& mail) {
    // Without the parentheses the mail would be added to the English text only.
    return (LanguageManager::mLanguage == Language::Chinese ? "客服邮箱:" : "Email:") + mail;
}

void AdShowView::applyChannel(AdShowView& s, const ChannelObj& c) {
    // Each reference is tested by itself, so an unset one does not stop the others.
    if (eng::Entity* e = s.policyButton.get()) e->setActive(c.ysclBtn);
    if (eng::Entity* e = s.moreButton.get()) e->setActive(c.moreGames);
    if (eng::Entity* e = s.resButton.get()) e->setActive(c.showLogout);
    if (eng::Label* l = s.emailText.get()) {
        l->text = contactLine(c.mail);
        l->entity().setActive(c.showMail);
    }
}

void AdShowView::OnClickPolicyButton() {
    AdShow::AdYscl();
}
void AdShowView::OnClickMoreButton() {
    AdShow::AdMore();
}
void AdShowView::OnClickQuitButton() {
    AdShow::AdQuit();
}
void AdShowView::OnClickLogoutButton() {
    AdShow::AdLogout();
}

void AdShowNotBtnView::onStart() {
    ClientIdeSystem::Control(ClientIde::iconNative, "0_100");
}
