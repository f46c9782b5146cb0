#include "host/bridge/screen_fit.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace {
bool positive(float v) {
    return std::isfinite(v) && v > 0;
}
}  // namespace

std::optional<ScreenFit> fitScreen(eng::Vec2 screen, eng::Vec2 design, std::optional<float> authoredOrtho) {
    if (!positive(screen.x) || !positive(screen.y) || !positive(design.x) || !positive(design.y))
        return std::nullopt;
    float screenAspect = screen.x / screen.y;
    float designAspect = design.x / design.y;
    ScreenFit fit;
    fit.match = screenAspect < designAspect ? 0.0f : 1.0f;
    // A phone held upright against a landscape design: fitting the width would shrink every
    // control to about half its landscape size, under a finger's width. The short side gets the
    // design's short side instead, as it does in landscape; the panels are laid out to fit that.
    if (screenAspect < 1 && designAspect > 1)
        fit.match = std::log2(designAspect) / std::log2(designAspect / screenAspect);
    // Without an authored size (never captured) the camera is left alone rather than collapsed to 0.
    if (authoredOrtho && positive(*authoredOrtho)) {
        float candidate = designAspect * *authoredOrtho / screenAspect;
        fit.orthoSize = candidate > *authoredOrtho ? candidate : *authoredOrtho;
    }
    return fit;
}

std::optional<eng::Vec2> parseScreenSize(std::string_view text) {
    size_t sep = text.find('_');
    if (sep == std::string_view::npos) return std::nullopt;
    auto number = [](std::string_view s) -> std::optional<int> {
        int v = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // Empty text already fails on ec, so front() never sees it. "1920_1080_1" fails because
        // "1080_1" is not fully consumed.
        if (ec != std::errc() || end != s.data() + s.size() || v <= 0 || s.front() == '+')
            return std::nullopt;
        return v;
    };
    auto w = number(text.substr(0, sep));
    auto h = number(text.substr(sep + 1));
    if (!w || !h) return std::nullopt;
    return eng::Vec2{static_cast<float>(*w), static_cast<float>(*h)};
}
