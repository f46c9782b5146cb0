/*
 * Turns a button press into a call on a component of the director's object, named by a string. The
 * listener is attached once, and each press looks up the director, the component and the operation
 * afresh, so nothing found earlier can go stale.
 */
#include "gameplay/hud/HudCall.h"

#include "gameplay/mission/GameManager1.h"
#include "platform/base/log.h"
#include "platform/scene/entity.h"
#include "platform/ui/ui.h"

bool HudCall::run() {
    GameManager1* gm = GameManager1::instance.get();
    size_t dot = call.find('.');
    if (!gm || dot == std::string::npos) {
        eng::logWarning("HUD: \"", entity().path(), "\" calls ", call, " with no director in the scene");
        return false;
    }
    // Splits at the first dot: "UIManager.BuyAmmo" gives the type "UIManager" and the operation
    // "BuyAmmo".
    std::string type = call.substr(0, dot), name = call.substr(dot + 1);
    eng::Component* c = gm->entity().getByTypeName(type);
    const eng::OpInfo* op = c && c->typeInfo() ? c->typeInfo()->findOp(name) : nullptr;
    if (!op) {
        eng::logWarning("HUD: the director has no ", type, " with an operation ", name, " (button \"",
                        entity().path(), "\")");
        return false;
    }
    try {
        op->call(*c, std::vector<eng::Json>(args.begin(), args.end()));
    } catch (const std::exception& e) {
        eng::logError("HUD: ", call, " from \"", entity().path(), "\" failed: ", e.what());
        return false;
    }
    return true;
}

void HudCall::listen() {
    // Both onLoad and onCreate come here; without the flag one press could run the call twice.
    if (listening_) return;
    listening_ = true;
    // The listener holds a handle, not `this`, so a press after the component is gone does
    // nothing.
    eng::Handle<HudCall> self(this);
    if (auto* b = entity().get<eng::Button>())
        b->addListener([self] {
            if (HudCall* h = self.get()) h->run();
        });
    else
        eng::logWarning("HUD: HudCall on \"", entity().path(), "\" has no button to listen to");
}

void HudCall::describe(eng::Describe<HudCall>& d) {
    d.field("call", &HudCall::call);
    d.field("args", &HudCall::args);
}

ENG_COMPONENT(HudCall)
