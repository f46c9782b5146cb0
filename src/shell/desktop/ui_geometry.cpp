/*
 * Turns UI pictures, glyph rectangles and minimaps into plain triangles appended to a shared
 * vertex list. Pictures pass through a small placer that turns points about the centre and derives
 * texture coordinates, while glyphs and minimap parts are written directly. Callers may then bend
 * the vertices they just appended onto four free corners. Positions have y upwards and texture v
 * runs downwards, so v is flipped where it is derived from a position.
 */
#include "shell/desktop/ui_geometry.h"

#include <algorithm>
#include <cmath>

namespace shell::desk {

using eng::Vec2;

namespace {

struct Placer {
    PixelRect rect;
    float cosA = 1, sinA = 0;
    Vec2 centre() const { return {rect.x + rect.w / 2, rect.y + rect.h / 2}; }
    // A point inside the rectangle to screen, turned about the centre.
    Vec2 place(Vec2 p) const {
        Vec2 c = centre();
        Vec2 d = p - c;
        // With y upwards, a positive angle turns counter-clockwise.
        return {c.x + d.x * cosA - d.y * sinA, c.y + d.x * sinA + d.y * cosA};
    }
    // Texture coordinates follow the unturned rectangle.
    Vec2 uv(Vec2 p) const {
        // Coordinates come from the whole rectangle, so a partly filled picture is cropped and not
        // squeezed.
        float u = rect.w > 0 ? (p.x - rect.x) / rect.w : 0;
        float v = rect.h > 0 ? 1 - (p.y - rect.y) / rect.h : 0;
        return {u, v};
    }
};

void push(std::vector<UiVertex>& out, const Placer& pl, Vec2 p, eng::Color c) {
    Vec2 s = pl.place(p);
    Vec2 t = pl.uv(p);
    out.push_back({s.x, s.y, t.x, t.y, c.r, c.g, c.b, c.a});
}

void pushRect(std::vector<UiVertex>& out, const Placer& pl, PixelRect r, eng::Color c) {
    Vec2 a{r.x, r.y}, b{r.right(), r.y}, d{r.right(), r.top()}, e{r.x, r.top()};
    push(out, pl, a, c);
    push(out, pl, b, c);
    push(out, pl, d, c);
    push(out, pl, a, c);
    push(out, pl, d, c);
    push(out, pl, e, c);
}

// Builds a fan from the centre, split wherever the sweep passes a corner. For a square at 0.5 the
// limit is 180 degrees, the corners at 45 and 135 lie before it, and the angles 0, 45, 135, 180
// give three triangles.
void radial(std::vector<UiVertex>& out, const Placer& pl, float amount, eng::Color c) {
    const float twoPi = 2 * eng::kPi;
    const float hx = pl.rect.w / 2, hy = pl.rect.h / 2;
    if (hx <= 0 || hy <= 0) return;
    const float limit = amount * twoPi;
    const float corner = std::atan2(hx, hy);  // top-right corner, clockwise from up
    std::vector<float> angles{0};
    for (float a : {corner, eng::kPi - corner, eng::kPi + corner, twoPi - corner})
        if (a < limit) angles.push_back(a);
    angles.push_back(limit);
    Vec2 centre = pl.centre();
    auto edge = [&](float a) {
        float dx = std::sin(a), dy = std::cos(a);
        float tx = std::fabs(dx) > 1e-6f ? hx / std::fabs(dx) : 1e30f;
        float ty = std::fabs(dy) > 1e-6f ? hy / std::fabs(dy) : 1e30f;
        float t = std::min(tx, ty);
        return Vec2{centre.x + dx * t, centre.y + dy * t};
    };
    // Between two listed angles the edge is one straight side, so each triangle is exact.
    for (size_t i = 0; i + 1 < angles.size(); ++i) {
        // A limit just past a corner would give a sliver with no visible area.
        if (angles[i + 1] - angles[i] < 1e-6f) continue;
        push(out, pl, centre, c);
        // The later angle goes first, because angles run clockwise and the triangles are to wind
        // the other way.
        push(out, pl, edge(angles[i + 1]), c);
        push(out, pl, edge(angles[i]), c);
    }
}

}  // namespace

void appendQuad(std::vector<UiVertex>& out, const UiQuad& q) {
    if (q.rect.w <= 0 || q.rect.h <= 0 || q.color.a <= 0) return;
    // The placer keeps the full rectangle even when less is shown, so a partly filled bar still
    // turns about the centre of the whole picture.
    Placer pl{q.rect};
    if (q.rotation != 0) {
        float a = q.rotation * eng::kDegToRad;
        pl.cosA = std::cos(a);
        pl.sinA = std::sin(a);
    }
    const float amount = std::clamp(q.fillAmount, 0.0f, 1.0f);
    PixelRect shown = q.rect;
    switch (q.fill) {
        case Fill::None:
            break;
        case Fill::Horizontal:
            // The left edge stays fixed: at 0.25 a bar 200 wide shows its left 50 pixels, with u
            // from 0 to 0.25. The vertical fill likewise grows from the bottom.
            shown.w *= amount;
            break;
        case Fill::Vertical:
            shown.h *= amount;
            break;
        case Fill::Radial:
            // A full dial is just the rectangle, so it leaves the switch and is drawn as two
            // triangles.
            if (amount >= 1) break;
            if (amount > 0) radial(out, pl, amount, q.color);
            return;
    }
    if (shown.w <= 0 || shown.h <= 0) return;
    pushRect(out, pl, shown, q.color);
}

void appendRect(std::vector<UiVertex>& out, PixelRect r, float u0, float v0, float u1, float v1,
                eng::Color c) {
    // The lower corners take v1 and the upper ones v0, as v0 is the top row of the picture.
    UiVertex a{r.x, r.y, u0, v1, c.r, c.g, c.b, c.a};
    UiVertex b{r.right(), r.y, u1, v1, c.r, c.g, c.b, c.a};
    UiVertex d{r.right(), r.top(), u1, v0, c.r, c.g, c.b, c.a};
    UiVertex e{r.x, r.top(), u0, v0, c.r, c.g, c.b, c.a};
    out.insert(out.end(), {a, b, d, a, d, e});
}

void appendTriangle(std::vector<UiVertex>& out, Vec2 a, Vec2 b, Vec2 c, eng::Color col) {
    for (Vec2 p : {a, b, c})
        out.push_back({p.x, p.y, 0, 0, col.r, col.g, col.b, col.a});
}

void appendMinimap(std::vector<UiVertex>& out, const Minimap& m) {
    const PixelRect& r = m.rect;
    if (r.w <= 0 || r.h <= 0) return;
    // Background, border and markers are appended in this order so that later ones cover earlier
    // ones.
    appendRect(out, r, 0, 0, 0, 0, m.background);
    // One percent of the shorter side, but at least a pixel: 200 by 300 gives 2.
    const float t = std::max(1.0f, std::min(r.w, r.h) / 100);
    appendRect(out, {r.x, r.y, r.w, t}, 0, 0, 0, 0, m.border);
    appendRect(out, {r.x, r.top() - t, r.w, t}, 0, 0, 0, 0, m.border);
    appendRect(out, {r.x, r.y, t, r.h}, 0, 0, 0, 0, m.border);
    appendRect(out, {r.right() - t, r.y, t, r.h}, 0, 0, 0, 0, m.border);
    for (const MinimapMarker& k : m.markers) {
        // Markers past the edge sit on the edge, so a far target still shows its direction.
        Vec2 at{std::clamp(k.at.x, 0.0f, 1.0f), std::clamp(k.at.y, 0.0f, 1.0f)};
        Vec2 p{r.x + at.x * r.w, r.y + at.y * r.h};
        float s = k.size / 2;
        // A negative heading means no direction, so the marker is a square.
        if (k.heading < 0) {
            appendRect(out, {p.x - s, p.y - s, k.size, k.size}, 0, 0, 0, 0, k.color);
            continue;
        }
        float a = k.heading * eng::kDegToRad;
        // Heading 0 points up and grows clockwise; side is to the right of f. For size 10 the tip
        // lies 7 pixels ahead and the rear corners 5 back and 5 to each side.
        Vec2 f{std::sin(a), std::cos(a)}, side{f.y, -f.x};
        appendTriangle(out, p + f * (s * 1.4f), p - f * s + side * s, p - f * s - side * s, k.color);
    }
}

void warpToCorners(std::vector<UiVertex>& v, size_t from, PixelRect r, const std::array<Vec2, 4>& corners) {
    // An empty rectangle would mean dividing by zero, so its vertices stay where they are.
    if (r.w <= 0 || r.h <= 0) return;
    const auto& [ll, lr, ur, ul] = corners;
    for (size_t i = from; i < v.size(); ++i) {
        // Position becomes a fraction of the rectangle, so the middle (0.5, 0.5) lands on the
        // average of the four corners. Vertices outside, such as overflowing glyphs, are carried
        // on past the corners by the same formula. Texture coordinates stay as they are.
        float s = (v[i].x - r.x) / r.w, t = (v[i].y - r.y) / r.h;
        Vec2 bottom = ll + (lr - ll) * s, top = ul + (ur - ul) * s;
        Vec2 p = bottom + (top - bottom) * t;
        v[i].x = p.x;
        v[i].y = p.y;
    }
}

float trianglesArea(const std::vector<UiVertex>& v) {
    float area = 0;
    // Adding 2 to i, not subtracting from the size, keeps an empty list from wrapping around;
    // leftover vertices short of a triangle are ignored.
    for (size_t i = 0; i + 2 < v.size(); i += 3) {
        float ax = v[i + 1].x - v[i].x, ay = v[i + 1].y - v[i].y;
        float bx = v[i + 2].x - v[i].x, by = v[i + 2].y - v[i].y;
        // The absolute value makes winding irrelevant, and overlapping triangles count each time.
        // A 10 by 4 rectangle gives 20 + 20 = 40.
        area += std::fabs(ax * by - ay * bx) / 2;
    }
    return area;
}

}  // namespace shell::desk
