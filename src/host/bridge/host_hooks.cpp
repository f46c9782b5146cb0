/*
 * Connects the screen, camera and canvas hooks to the running world. Each lambda looks up its
 * target when called, so a replaced main camera or a new canvas needs no rebinding. They hold the
 * world by reference and must not be called after it is gone.
 */
#include "host/bridge/host_hooks.h"

#include "platform/device/device.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

HostHooks::HostHooks(eng::World& world) {
    screenSize = [&world]() -> std::optional<eng::Vec2> {
        eng::ScreenSize s = world.service<eng::Device>().screenSize();
        return eng::Vec2{static_cast<float>(s.width), static_cast<float>(s.height)};
    };
    mainCameraOrthoSize = [&world]() -> std::optional<float> {
        eng::Camera* c = eng::Camera::main(world);
        if (!c || !c->orthographic) return std::nullopt;
        return c->orthographicSize;
    };
    setMainCameraOrthoSize = [&world](float size) {
        if (eng::Camera* c = eng::Camera::main(world); c && c->orthographic) c->orthographicSize = size;
    };
    setCanvasMatch = [&world](float match) {
        std::vector<eng::Vec2> references;
        for (eng::Canvas* canvas : world.findAll<eng::Canvas>())
            if (eng::CanvasFit* fit = canvas->entity().get<eng::CanvasFit>()) {
                // Canvases without a CanvasFit add nothing, so the returned list may be empty.
                fit->match = match;
                references.push_back(fit->referenceResolution);
            }
        return references;
    };
}
