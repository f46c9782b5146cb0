#pragma once
// Fitting the design resolution to a screen: which way the canvases match, and
// how far an orthographic main camera opens up so that nothing authored is cut.
#include <optional>
#include <string_view>

#include "platform/base/math.h"

struct ScreenFit {
    float match = 0;                 // 0: fit the width, 1: fit the height, between: a blend
    std::optional<float> orthoSize;  // the main camera's new size, when it is orthographic
};

// screen and design are width and height in pixels; authoredOrtho is the size
// the orthographic main camera was authored with (none for a perspective or
// missing camera). Null when a size is not positive and finite.
std::optional<ScreenFit> fitScreen(eng::Vec2 screen, eng::Vec2 design, std::optional<float> authoredOrtho);

// "1920_1080" to (1920, 1080); null unless two positive decimal integers.
std::optional<eng::Vec2> parseScreenSize(std::string_view text);
