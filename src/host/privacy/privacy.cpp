/*
 * Carries the player from the privacy step into the game and shows the host's privacy text.
 * VoPrivacyPolicy binds itself to the host's privacyEntry hook on start and then opens the game at
 * once; through the hook the host can later ask for the game or for the privacy scene. Agreeing
 * writes the consent to the preferences before the game opens. VoPPDetails asks the host for the
 * text and opens its view when the answer comes.
 */
#include "host/privacy/privacy.h"

#include "host/ads/ad_show.h"
#include "host/bridge/client_ide.h"
#include "host/bridge/client_ide_system.h"
#include "host/bridge/host_hooks.h"
#include "platform/base/log.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"
#include "platform/storage/prefs.h"

ENG_COMPONENT(VoPrivacyPolicy)
ENG_COMPONENT(VoPPDetails)

namespace {
template <class F>
void loadScene(const char* what, F&& load) {
    // Only a ContentError ends here, as a log line; other exceptions pass on to the caller.
    try {
        load();
    } catch (const eng::ContentError& e) {
        eng::logError("cannot open ", what, ": ", e.what());
    }
}
}  // namespace

void VoPrivacyPolicy::openGame() {
    loadScene("the start scene", [this] { world().scenes().load(1); });
}

void VoPrivacyPolicy::showPPScene() {
    loadScene("the privacy scene", [this] { world().scenes().load("VoPrivacyPolicy"); });
}

void VoPrivacyPolicy::showPP() {
    AdShow::AdYscl();
}

void VoPrivacyPolicy::onExit() {
    AdShow::AdQuit();
}

void VoPrivacyPolicy::onEnter() {
    eng::PrefStore& prefs = world().prefs();
    prefs.setString(kPrivacyConsentKey, kPrivacyConsentValue);
    // The store keeps the change pending when the disk refuses it; the game still opens.
    (void)prefs.flushInBackground([](const eng::PrefStore::FlushResult& r) {
        if (!r.ok) eng::logError("the privacy consent was not saved: ", r.error);
    });
    openGame();
}

// True tells the host that a privacy entry exists, even when the scene load failed and was only
// logged.
bool VoPrivacyPolicy::fromHost(bool jump) {
    if (jump)
        openGame();
    else
        showPPScene();
    return true;
}

void VoPrivacyPolicy::onStart() {
    bindHook(world().service<HostHooks>().privacyEntry, this, &VoPrivacyPolicy::fromHost);
    openGame();
}

void VoPrivacyPolicy::onRemove() {
    if (auto* hooks = world().findService<HostHooks>()) unbindHook(hooks->privacyEntry, this);
}

void VoPPDetails::show() {
    // The answer may come after this component is gone: the handle then gives null and the text is
    // dropped, where a captured this would dangle.
    eng::Handle<VoPPDetails> self(this);
    ClientIdeSystem::Control(ClientIde::YsclVal,
                             ClientIdeSystem::TextListener([self](const std::string& text) {
                                 if (VoPPDetails* d = self.get()) d->received(text);
                             }));
}

void VoPPDetails::received(const std::string& text) {
    // "-1" is the host's word for no text; the view still opens.
    if (text != "-1")
        if (eng::Label* l = contetText.get()) l->text = text;
    if (eng::Entity* v = View.get()) v->setActive(true);
    if (eng::ScrollView* s = scrollView.get()) s->scrollToTop();
}

void VoPPDetails::hide() {
    if (eng::Entity* v = View.get()) v->setActive(false);
}
