#pragma once
// The bot's plans by kind of play, each in its own file: on foot (gunmen,
// parked cars), driving (the getaway car, drop points, moving cars) and the
// tank and the helicopter (boarding, anything that flies). A planner returns
// the step that plays one objective, or nothing when the objective is not its
// kind; the bot asks them in the order driving, vehicles, on foot.
#include <initializer_list>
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
// True once weapon `weapon` (0 rifle, 1 launcher, 2 machine gun) is in the
// player's hands; until then presses its button once every few frames (`wait`
// counts them down between presses): the first press holsters another weapon.
bool weaponInHand(const Context& ctx, PlayerControl& c, int weapon, int& wait);
// The rounds the store holds for a weapon.
int roundsFor(const Context& ctx, int weapon);
// The first of `order` with rounds left, else the first.
int firstWithRounds(const Context& ctx, std::initializer_list<int> order);
// What one hit of a weapon takes off a gunman or a car.
float damageOf(const Context& ctx, int weapon);

std::unique_ptr<Step> planOnFoot(Context& ctx, eng::Entity& objective, int index);
std::unique_ptr<Step> planDriving(Context& ctx, eng::Entity& objective, int index);
std::unique_ptr<Step> planVehicles(Context& ctx, eng::Entity& objective, int index);
// What a locked mission needs before its spot makes the offer (paying its
// instalments), or nothing.
std::unique_ptr<Step> planOpening(Context& ctx);

}  // namespace bot
