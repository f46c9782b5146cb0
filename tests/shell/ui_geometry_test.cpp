/*
 * Checks the triangles made for interface elements: filled and turned pictures, minimap markers
 * and quads fitted to four given corners. The builders append to the caller's vector, so several
 * elements can share one and later steps can work on its tail. Most checks look at total area or
 * vertex positions, so they leave open how a shape is split into triangles.
 */
#include "shell/desktop/ui_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace shell::desk;

namespace {

UiQuad quad(PixelRect r, Fill f, float amount, float rotation = 0) {
    UiQuad q;
    q.rect = r;
    q.fill = f;
    q.fillAmount = amount;
    q.rotation = rotation;
    return q;
}

struct FillCase {
    Fill fill;
    float amount;
    float share;  // of the rectangle's area
};

TEST(UiGeometry, FillsCoverTheirShareOfTheRectangle) {
    // A wide rectangle: a radial fill is by angle, yet each quarter turn covers a quarter.
    const PixelRect r{10, 20, 200, 100};
    // Amounts outside 0 to 1 are held to that range: 1.7 fills everything and -1 nothing. Without
    // a fill mode the amount is ignored, so 0.3 still covers the whole rectangle.
    const FillCase cases[] = {
        {Fill::None, 0.3f, 1},        {Fill::Horizontal, 0.25f, 0.25f},
        {Fill::Vertical, 0.5f, 0.5f}, {Fill::Horizontal, 0, 0},
        {Fill::Radial, 0, 0},         {Fill::Radial, 0.25f, 0.25f},
        {Fill::Radial, 0.5f, 0.5f},   {Fill::Radial, 0.75f, 0.75f},
        {Fill::Radial, 1, 1},         {Fill::Radial, 1.7f, 1},
        {Fill::Horizontal, -1, 0},
    };
    for (const FillCase& c : cases) {
        std::vector<UiVertex> v;
        appendQuad(v, quad(r, c.fill, c.amount));
        // The full rectangle is 200 * 100 = 20000, so a quarter fill must come to 5000 whether it
        // is cut straight or by angle.
        EXPECT_NEAR(trianglesArea(v), c.share * r.w * r.h, 1.0f)
            << "fill " << static_cast<int>(c.fill) << " amount " << c.amount;
    }
}

TEST(UiGeometry, HorizontalFillKeepsTheLeftOfThePicture) {
    std::vector<UiVertex> v;
    appendQuad(v, quad({0, 0, 100, 50}, Fill::Horizontal, 0.4f));
    float maxX = 0, maxU = 0;
    for (const UiVertex& x : v) {
        maxX = std::max(maxX, x.x);
        maxU = std::max(maxU, x.u);
    }
    EXPECT_FLOAT_EQ(maxX, 40);
    EXPECT_FLOAT_EQ(maxU, 0.4f);  // the picture is cut, not squeezed
}

TEST(UiGeometry, RadialFillStartsAtTwelveAndRunsClockwise) {
    std::vector<UiVertex> v;
    appendQuad(v, quad({0, 0, 100, 100}, Fill::Radial, 0.25f));
    // With y growing upwards, the upper-right quarter is where both coordinates are at least 50.
    // The small slack allows for rounding.
    for (const UiVertex& x : v) {  // the first quarter is the upper-right one
        EXPECT_GE(x.x, 50 - 1e-3f);
        EXPECT_GE(x.y, 50 - 1e-3f);
    }
}

TEST(UiGeometry, RotationTurnsAboutTheCentre) {
    std::vector<UiVertex> v;
    appendQuad(v, quad({0, 0, 100, 20}, Fill::None, 1, 90));
    EXPECT_NEAR(trianglesArea(v), 2000, 0.5f);
    for (const UiVertex& x : v) {
        // The centre is (50, 10). A quarter turn swaps the half sizes, so the vertices lie 10 away
        // in x and 50 away in y.
        EXPECT_NEAR(std::abs(x.x - 50), 10, 1e-3f);
        EXPECT_NEAR(std::abs(x.y - 10), 50, 1e-3f);
    }
}

// Three separate reasons to draw nothing: zero alpha, zero width and negative height. The last
// also has a radial fill, which must not bring triangles back.
TEST(UiGeometry, InvisibleQuadsMakeNoTriangles) {
    std::vector<UiVertex> v;
    UiQuad clear = quad({0, 0, 10, 10}, Fill::None, 1);
    clear.color.a = 0;
    appendQuad(v, clear);
    appendQuad(v, quad({0, 0, 0, 10}, Fill::None, 1));
    appendQuad(v, quad({0, 0, 10, -5}, Fill::Radial, 0.5f));
    EXPECT_TRUE(v.empty());
}

TEST(UiGeometry, MinimapMarkersBeyondTheEdgeStayOnTheMap) {
    Minimap m;
    m.rect = {100, 100, 200, 200};
    // This marker lies far outside the 0 to 1 range of the map and must be pulled back to its
    // edge. The slack of 8 below is half of 16, the larger marker size.
    m.markers.push_back({{3, -2}, {1, 0, 0, 1}, 10, -1});
    m.markers.push_back({{0.5f, 0.5f}, {1, 1, 1, 1}, 16, 90});
    std::vector<UiVertex> v;
    appendMinimap(v, m);
    for (const UiVertex& x : v) {
        EXPECT_GE(x.x, 100 - 8.0f);
        EXPECT_LE(x.x, 300 + 8.0f);
        EXPECT_GE(x.y, 100 - 8.0f);
        EXPECT_LE(x.y, 300 + 8.0f);
    }
    // The arrow for a heading of 90 degrees points right: its tip is the rightmost point.
    const UiVertex* tip = &v[v.size() - 3];
    EXPECT_NEAR(tip->x, 200 + 16 / 2 * 1.4f, 1e-3f);
    EXPECT_NEAR(tip->y, 200, 1e-3f);
}

TEST(UiGeometry, WarpPutsTheRectangleOnItsCorners) {
    std::vector<UiVertex> v;
    appendQuad(v, quad({10, 20, 200, 100}, Fill::Horizontal, 0.5f));
    // Marks where the second quad will begin, so that the warp can leave the first one alone.
    const size_t before = v.size();
    appendQuad(v, quad({10, 20, 200, 100}, Fill::None, 1));
    // A parallelogram with sides (100, 50) and (-40, 80), whose area is 100 * 80 + 50 * 40 =
    // 10000.
    const std::array<eng::Vec2, 4> corners{eng::Vec2{500, 300}, {600, 350}, {560, 430}, {460, 380}};
    warpToCorners(v, before, {10, 20, 200, 100}, corners);
    // The first quad is half filled, so it ends at 10 + 0.5 * 200 = 110.
    for (size_t i = 0; i < before; ++i)
        EXPECT_LE(v[i].x, 110.0f) << "vertices before `from` stay";
    float area = trianglesArea(std::vector<UiVertex>(v.begin() + static_cast<long>(before), v.end()));
    EXPECT_NEAR(area, 10000, 1) << "the parallelogram's area";
    for (size_t i = before; i < v.size(); ++i) {
        bool atCorner = false;
        for (auto c : corners)
            atCorner = atCorner || (std::fabs(v[i].x - c.x) < 0.01f && std::fabs(v[i].y - c.y) < 0.01f);
        EXPECT_TRUE(atCorner) << v[i].x << ", " << v[i].y;
    }
}

}  // namespace
