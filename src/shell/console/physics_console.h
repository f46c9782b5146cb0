#pragma once
// Console commands for physics queries. Each takes the rest of the command line
// and returns the answer line: "ok {json}" or "err message".
//
//   ray ox oy oz dx dy dz [maxDistance|inf] [layerMask] [triggers]
//       -> ok {"hit": true, "point": [..], "normal": [..], "distance": d,
//              "collider": "Path/To/Object", "root": "Path", "tag": "...", "layer": n}
//       -> ok {"hit": false}
//   overlap cx cy cz radius [layerMask] [triggers]
//       -> ok {"colliders": ["Path", ...]}
//
// layerMask is a decimal bit set (513 is layers 0 and 9); triggers is "triggers"
// to include trigger colliders, which are passed by default.
#include <string>
#include <string_view>

namespace eng {

class World;

std::string consoleRay(World& world, std::string_view args);
std::string consoleOverlap(World& world, std::string_view args);

}  // namespace eng
