#pragma once
// What the host receiver reaches outside itself: the screen, the main camera
// and the canvases for the screen adaptation, and the advert and privacy
// components that some inbound messages address. The UI toolkit, the camera
// and those components connect here; an unset hook is a scene without that
// thing, and its message is dropped.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/native_ad.h"
#include "platform/math.h"
#include "platform/world.h"

class HostHooks : public eng::Service {
  public:
    explicit HostHooks(eng::World&) {}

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
