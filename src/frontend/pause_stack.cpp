/*
 * Keeps one time-scale hold per owner name and writes the lowest to the world clock after each
 * change, and again at each Input stage while a hold exists.
 */
#include "frontend/pause_stack.h"

#include <algorithm>
#include <stdexcept>

#include "platform/scene/scenes.h"

PauseStack::PauseStack(eng::World& world) : world_(world) {
    world_.scenes().addLoadedListener(life_, [this](eng::Scene&) { clear(); });
}

PauseStack& PauseStack::Instance() {
    eng::World* w = eng::World::current();
    if (!w) throw std::logic_error("the pause stack needs a running world");
    return w->service<PauseStack>();
}

void PauseStack::push(std::string_view owner, double scale) {
    // Dropping the old entry first keeps names unique, so one pop is enough.
    std::erase_if(holds_, [&](const Hold& h) { return h.owner == owner; });
    holds_.push_back({std::string(owner), std::max(0.0, scale)});
    apply();
}

void PauseStack::pop(std::string_view owner) {
    // An unknown name leaves the clock alone.
    if (std::erase_if(holds_, [&](const Hold& h) { return h.owner == owner; }) == 0) return;
    apply();
}

void PauseStack::clear() {
    holds_.clear();
    apply();
}

bool PauseStack::holds(std::string_view owner) const {
    return std::any_of(holds_.begin(), holds_.end(), [&](const Hold& h) { return h.owner == owner; });
}

double PauseStack::scale() const {
    // Starting from 1 means a hold of 2 cannot speed time up.
    double s = 1;
    for (const Hold& h : holds_)
        s = std::min(s, h.scale);
    return s;
}

std::vector<std::string> PauseStack::owners() const {
    std::vector<std::string> out;
    for (const Hold& h : holds_)
        out.push_back(h.owner);
    return out;
}

void PauseStack::apply() {
    world_.clock().setTimeScale(scale());
}

void PauseStack::onStage(eng::Stage s) {
    // With no holds, a scale set directly, as the lucky-bag panels do, stays.
    if (s == eng::Stage::Input && !holds_.empty()) apply();
}
