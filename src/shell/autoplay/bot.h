#pragma once
// The bot: plays one mission through the player's own inputs. Each frame it
// reads the state (positions, the director's state, what is on screen), lets
// the current step of its plan fill one control record, and hands the record
// to ControlOutput. It never calls the director's operations or sets state.
//
// A plan is the mission's steps: walk to its spot, accept the offer with a
// tap, then one step per objective chosen by what the objective holds
// (gunmen: draw, face each one, fire until it falls). A new kind of mission is
// a new kind of step.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "shell/autoplay/control.h"

class GameManager1;

namespace eng {
class World;
class Entity;
}  // namespace eng

namespace bot {

// What the steps read and share.
struct Context {
    eng::World& world;
    int mission;
    GameManager1* director = nullptr;
    eng::Entity* player = nullptr;
    std::string note;  // what the bot is doing, for its log

    // Turns the camera toward `point`; true once it looks at it.
    bool aimAt(eng::Vec3 point, PlayerControl& c, float within = 0.6f) const;
    // Walks the player toward `point` on the ground; true once within `near` metres.
    bool walkTo(eng::Vec3 point, PlayerControl& c, float near) const;
};

class Step {
  public:
    virtual ~Step() = default;
    enum class Status { Running, Done, Failed };
    virtual Status tick(Context& ctx, PlayerControl& c) = 0;
    virtual std::string name() const = 0;
};

enum class Outcome { Playing, Won, Lost, Stuck };

class Bot {
  public:
    Bot(eng::World& world, int mission);
    // One frame's thinking; call it before each frame runs.
    Outcome think();
    // Why the bot stopped, when it is stuck.
    const std::string& problem() const { return problem_; }
    // Game seconds from the offer's acceptance to the result (or to now).
    double missionSeconds() const;

  private:
    bool plan();
    eng::World& world_;
    Context ctx_;
    ControlOutput out_;
    std::vector<std::unique_ptr<Step>> steps_;
    size_t current_ = 0;
    bool planned_ = false;
    std::string problem_;
};

}  // namespace bot
