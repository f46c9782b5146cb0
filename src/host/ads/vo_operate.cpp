/*
 * Opens a screen or hides a mask when the host asks. Both components bind a slot of HostHooks in
 * onStart and release it in onRemove, so the hook serves them only in between. A request passes
 * from the hook through fromHost and AcceptOperate to open.
 */
#include "host/ads/vo_operate.h"

#include "host/bridge/host_hooks.h"
#include "platform/base/log.h"
#include "platform/scene/content.h"
#include "platform/scene/world.h"

ENG_COMPONENT(VoOperateFunction)
ENG_COMPONENT(VoADMask)

void VoOperateFunction::AcceptOperate(const std::string& type) {
    eng::logInfo("接收到类型", type, ",请求显示");
    // VoOperate::LBR is the text of the request, while the plain LBR below is this component's
    // screen field.
    if (type == VoOperate::LBR) {
        eng::logInfo("福袋雨事件处理");
        open(LBR);
    } else if (type == VoOperate::RP) {
        eng::logInfo("随机道具事件处理");
        open(RP);
    }
}

void VoOperateFunction::open(const eng::TemplateRef& screen) {
    if (screen.empty()) return;
    try {
        eng::Entity* e = world().resources().instantiate(screen.path, &entity());
        e->setActive(true);
    } catch (const eng::ContentError& err) {
        eng::logError("cannot open ", screen.path, ": ", err.what());
    }
}

bool VoOperateFunction::fromHost(const std::string& type) {
    AcceptOperate(type);
    return true;
}

void VoOperateFunction::onStart() {
    bindHook(world().service<HostHooks>().acceptOperate, this, &VoOperateFunction::fromHost);
}

void VoOperateFunction::onRemove() {
    if (auto* hooks = world().findService<HostHooks>()) unbindHook(hooks->acceptOperate, this);
}

bool VoADMask::hide() {
    if (eng::Entity* v = View.get()) v->setActive(false);
    return true;
}

void VoADMask::onStart() {
    // The mask starts hidden, without waiting for the host's first request.
    hide();
    bindHook(world().service<HostHooks>().hideAdMask, this, &VoADMask::hide);
}

void VoADMask::onRemove() {
    if (auto* hooks = world().findService<HostHooks>()) unbindHook(hooks->hideAdMask, this);
}
