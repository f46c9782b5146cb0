#pragma once
// Triangles of the UI pass, built on the CPU: pictures with their fill and
// rotation, minimap markers. Kept apart from OpenGL so the shapes can be tested.
#include <array>
#include <vector>

#include "shell/desktop/draw_list.h"

namespace shell::desk {

struct UiVertex {
    float x, y;  // pixels from the lower-left corner
    float u, v;  // texture coordinates; v = 0 is the top row of a picture
    float r, g, b, a;
};

// A picture or plain rectangle: 0, 2 or more triangles (a radial fill makes a fan).
// A radial fill starts at twelve o'clock and runs clockwise, like a cooldown dial.
void appendQuad(std::vector<UiVertex>& out, const UiQuad& q);
// A textured rectangle with explicit texture coordinates (glyphs).
void appendRect(std::vector<UiVertex>& out, PixelRect r, float u0, float v0, float u1, float v1,
                eng::Color c);
void appendTriangle(std::vector<UiVertex>& out, eng::Vec2 a, eng::Vec2 b, eng::Vec2 c, eng::Color col);
// The minimap: background, border and markers (squares, or arrows for a heading).
void appendMinimap(std::vector<UiVertex>& out, const Minimap& m);

// Moves the vertices from `from` on out of the rectangle `r` onto the four
// corners (lower-left, lower-right, upper-right, upper-left), blending
// between them: a world-space element tilted or turned with its canvas.
void warpToCorners(std::vector<UiVertex>& v, size_t from, PixelRect r,
                   const std::array<eng::Vec2, 4>& corners);

// Area covered by a list of triangles, in square pixels (for tests and checks).
float trianglesArea(const std::vector<UiVertex>& v);

}  // namespace shell::desk
