#pragma once
// What the host receiver reaches outside itself: the screen, the main camera
// and the canvases for the screen adaptation, and the advert and privacy
// components that some inbound messages address. The screen, camera and canvas
// hooks are connected to the Device service, the main camera and every
// CanvasFit when the service is made; the advert and privacy components bind
// theirs when they start and unbind them when removed. An unset hook is a
// scene without that thing, and its message is dropped.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/bridge/native_ad.h"
#include "platform/base/handle.h"
#include "platform/base/math.h"
#include "platform/scene/world.h"

class HostHooks : public eng::Service {
  public:
    explicit HostHooks(eng::World& world);

    // The device screen in pixels.
    std::function<std::optional<eng::Vec2>()> screenSize;
    // The main camera's orthographic size; none without a main camera or for a perspective one.
    std::function<std::optional<float>()> mainCameraOrthoSize;
    std::function<void(float)> setMainCameraOrthoSize;
    // Sets the width-or-height match of every canvas with a scaler and gives
    // back their reference resolutions.
    std::function<std::vector<eng::Vec2>(float match)> setCanvasMatch;

    // Each returns false when the scene has no such component.
    std::function<bool()> hideAdMask;
    std::function<bool(const std::string& operation)> acceptOperate;
    std::function<bool(const QelNaviteAdData&)> showNativeAd;
    std::function<bool()> hideNativeAd;
    std::function<bool(const QelNaviteAdData&)> showIconAd;
    std::function<bool(bool shown)> setIconAdShown;
    std::function<bool()> hideIconAd;
    // The privacy entry: jump straight into the game, or open its privacy scene.
    std::function<bool(bool jump)> privacyEntry;
};

// A hook that calls a member of a component for as long as the component
// lives; once it is gone the hook answers as if unset (false).
template <class C, class R, class... A>
struct ComponentHook {
    eng::Handle<C> target;
    const C* owner = nullptr;  // compared on unbinding, when the handle may already be dead
    R (C::*fn)(A...) = nullptr;
    R operator()(A... args) const {
        C* c = target.get();
        if (!c) return R{};
        return (c->*fn)(std::forward<A>(args)...);
    }
};

template <class C, class R, class... A>
void bindHook(std::function<R(A...)>& slot, C* self, R (C::*fn)(A...)) {
    slot = ComponentHook<C, R, A...>{eng::Handle<C>(self), self, fn};
}

// Clears the slot only when it still calls `self`: a newer component of the
// same kind that bound since keeps its hook.
template <class C, class R, class... A>
void unbindHook(std::function<R(A...)>& slot, const C* self) {
    if (auto* h = slot.template target<ComponentHook<C, R, A...>>(); h && h->owner == self) slot = nullptr;
}
