#pragma once
// The one owner of the game's time scale while anything holds play: the pause
// panel, the scene's pause dialog, the armoury, the video pop-ups. Each holder pushes
// its scale under its own name and pops it when it closes; the slowest hold
// wins (0 over 0.01), and time runs at 1 again only when the last one goes. So
// closing one dialog never restarts time behind another still open. While a
// hold is in force it is applied at the start of every frame, over anything
// that set the clock directly. A scene change drops every hold.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/handle.h"
#include "platform/scene/world.h"

class PauseStack : public eng::Service {
  public:
    explicit PauseStack(eng::World& world);
    // The stack of the running world.
    static PauseStack& Instance();

    // A holder pushing again moves to the top with its new scale.
    void push(std::string_view owner, double scale);
    void pop(std::string_view owner);
    // Every hold goes and time runs at 1 (leaving play, a scene change).
    void clear();
    bool holds(std::string_view owner) const;
    bool empty() const { return holds_.empty(); }
    // The scale the holds give: the lowest, or 1 with none.
    double scale() const;
    std::vector<std::string> owners() const;

    void onStage(eng::Stage s) override;

  private:
    struct Hold {
        std::string owner;
        double scale;
    };
    void apply();
    eng::World& world_;
    std::vector<Hold> holds_;
    std::shared_ptr<eng::Lifeline> life_ = std::make_shared<eng::Lifeline>();
};
