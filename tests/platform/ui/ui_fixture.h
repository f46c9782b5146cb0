/*
 * Builds small UI trees in code and drives them with taps and frames. The free functions take the
 * world as an argument, for tests that make several worlds or their own; UiWorld owns one world
 * and forwards to them. A tree starts with a canvas, and elements or buttons are then hung below
 * it.
 */
#pragma once
// A small world with the UI test content and helpers to build UI by code.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/log.h"
#include "platform/device/device.h"
#include "platform/input/input.h"
#include "platform/scene/content.h"
#include "platform/scene/world.h"
#include "platform/ui/ui.h"

namespace uitest {

inline void runFrames(eng::World& w, int n, double step = eng::World::kHeadlessStep) {
    for (int i = 0; i < n; ++i)
        w.runFrame(step);
}
inline void runSeconds(eng::World& w, double seconds, double step = eng::World::kHeadlessStep) {
    // Adding a half rounds to the nearest whole frame. For example, 0.3 / 0.1 comes out just under
    // 3 in floating point and would otherwise be cut to 2 frames.
    runFrames(w, static_cast<int>(seconds / step + 0.5), step);
}

inline eng::Entity* canvas(eng::World& w, const std::string& name, int sortOrder = 0) {
    eng::Entity* c = w.create(name);
    c->add<eng::Canvas>()->sortOrder = sortOrder;
    return c;
}
// A picture (a pointer target) with a rectangle of the given size at an anchored position.
inline eng::Entity* element(eng::World& w, eng::Entity* parent, const std::string& name, eng::Vec2 at,
                            eng::Vec2 size) {
    eng::Entity* e = w.create(name, parent);
    auto* r = e->add<eng::UiRect>();
    r->sizeOffset = size;
    r->setAnchoredPosition(at);
    e->add<eng::Picture>();
    return e;
}
inline eng::Entity* button(eng::World& w, eng::Entity* parent, const std::string& name, int& clicks,
                           eng::Vec2 at = {0, 0}) {
    eng::Entity* e = element(w, parent, name, at, {200, 80});
    // The listener holds a reference to the caller's counter, so the counter must live as long as
    // the button can still be clicked.
    e->add<eng::Button>()->addListener([&clicks] { ++clicks; });
    return e;
}
inline eng::Vec2 screenCentre(eng::World& w) {
    auto s = w.service<eng::Device>().screenSize();
    return {s.width / 2.0f, s.height / 2.0f};
}
inline void tapAt(eng::World& w, eng::Vec2 p, int pointer = 0) {
    auto& ui = w.service<eng::Ui>();
    // Press and release share one point and one pointer id, as a click needs. The frame runs after
    // both, before the caller reads any result.
    ui.pointerDown(pointer, p);
    ui.pointerUp(pointer, p);
    w.runFrame(eng::World::kHeadlessStep);
}

struct UiWorld : ::testing::Test {
    // The test library makes a new fixture object for every test, so no test sees another's
    // entities.
    eng::World w{UI_TEST_CONTENT};
    eng::Entity* canvas(const std::string& name, int sortOrder = 0) {
        // The qualifier is needed: inside the struct, the plain name would find this member and
        // not the free function.
        return uitest::canvas(w, name, sortOrder);
    }
    eng::Entity* element(eng::Entity* parent, const std::string& name, eng::Vec2 at, eng::Vec2 size) {
        return uitest::element(w, parent, name, at, size);
    }
    eng::Entity* button(eng::Entity* parent, const std::string& name, int& clicks, eng::Vec2 at = {0, 0}) {
        return uitest::button(w, parent, name, clicks, at);
    }
    eng::Vec2 screenCentre() { return uitest::screenCentre(w); }
    void tapAt(eng::Vec2 p, int pointer = 0) { uitest::tapAt(w, p, pointer); }
};

}  // namespace uitest
