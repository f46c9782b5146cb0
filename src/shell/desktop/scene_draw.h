#pragma once
// Turns the world into a draw list: the main camera's view, the light, sky
// and fog of the scene's settings, every visible mesh, particles, the UI in
// draw order (screen canvases, and world-space ones projected through the
// camera) and the minimaps.
#include <memory>
#include <string>

#include "shell/desktop/draw_list.h"

namespace eng {
class World;
}

namespace shell::desk {

void collectScene(eng::World& world, DrawList& list, int width, int height);

// Content pictures for the renderer: "Pictures/Logo" reads content/Pictures/Logo.png.
std::shared_ptr<const Pixels> loadContentPicture(const eng::World& world, const std::string& path);

}  // namespace shell::desk
