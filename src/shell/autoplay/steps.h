#pragma once
// The bot's plans by kind of play, each in its own file: on foot (gunmen,
// parked cars), driving (the getaway car, drop points, moving cars) and the
// tank and the helicopter (boarding, anything that flies). A planner returns
// the step that plays one objective, or nothing when the objective is not its
// kind; the bot asks them in the order driving, vehicles, on foot.
#include <memory>
#include <string_view>

#include "shell/autoplay/bot.h"

class UIManager;

namespace bot {

constexpr float kDegrees = 57.29578f;

eng::Entity* camera(const Context& ctx);
UIManager* hud(const Context& ctx);
bool shown(const eng::Entity* e);
eng::Entity* findNamed(eng::Entity& root, std::string_view name);
// True once the rifle is in the player's hands; until then presses its button,
// once every few frames (`wait` counts them down between presses).
bool rifleInHand(const Context& ctx, PlayerControl& c, int& wait);

std::unique_ptr<Step> planOnFoot(Context& ctx, eng::Entity& objective, int index);
std::unique_ptr<Step> planDriving(Context& ctx, eng::Entity& objective, int index);
std::unique_ptr<Step> planVehicles(Context& ctx, eng::Entity& objective, int index);
// What a locked mission needs before its spot makes the offer (paying its
// instalments), or nothing.
std::unique_ptr<Step> planOpening(Context& ctx);

}  // namespace bot
