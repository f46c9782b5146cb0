#pragma once
// Console commands of the UI and sound services, as plain functions that the
// console's command registry calls with the rest of the line.
#include <string>
#include <string_view>

namespace eng {

class World;

// `click PATH`: taps the object at PATH like a finger on its centre. "ok", or
// "err ..." when it is missing, hidden, covered or not interactable.
std::string consoleClick(World& world, std::string_view path);
// `audio`: the sounds started since the last `audio`, as
// ok [{"clip":"Sounds/Button","object":"PATH","volume":1.0,"pitch":1.0,"loop":false}, ...]
std::string consoleAudio(World& world);

}  // namespace eng
