/*
 * Builds each primitive as a plain triangle list without indices, so corners shared by triangles
 * are repeated. Flat shapes go through a quad helper with one normal per face. Round ones are
 * first described as a profile of radii and heights, which is then swept around the y axis; the
 * cylinder gets its ends from separate discs. The helpers append to the vector the caller passes
 * in and keep the outward winding, so the parts of one shape can be added in any order.
 */
#include "shell/desktop/shapes.h"

#include <cmath>

namespace shell::desk {

using eng::Vec3;

namespace {

// Splits along the diagonal a-c into abc and acd, which keeps the winding of the four corners. All
// six vertices carry the same n, so the face is shaded flat.
void quad(std::vector<Vertex>& out, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
    // a b c d counter-clockwise seen from the side n points to.
    out.push_back({a, n});
    out.push_back({b, n});
    out.push_back({c, n});
    out.push_back({a, n});
    out.push_back({c, n});
    out.push_back({d, n});
}

void box(std::vector<Vertex>& out) {
    const float h = 0.5f;
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2) {
            Vec3 n{}, u{}, v{};
            // The axis is picked by indexing from x, which relies on Vec3 holding x, y and z as
            // neighbouring floats in that order.
            float* nn = &n.x;
            nn[axis] = static_cast<float>(sign);
            float* uu = &u.x;
            float* vv = &v.x;
            uu[(axis + 1) % 3] = 1;
            vv[(axis + 2) % 3] = 1;
            // u x v = the positive axis; swap for the negative side so faces wind outward.
            if (sign < 0) std::swap(u, v);
            Vec3 c = n * h;
            quad(out, c - u * h - v * h, c + u * h - v * h, c + u * h + v * h, c - u * h + v * h, n);
        }
}

void plane(std::vector<Vertex>& out) {
    const float h = 5;
    Vec3 n{0, 1, 0};
    quad(out, {-h, 0, h}, {h, 0, h}, {h, 0, -h}, {-h, 0, -h}, n);
}

// Angle 0 is on +x and a quarter turn is on +z. It serves for normals too, with the normal's
// radius and height parts in place of a position.
Vec3 ring(float angle, float radius, float y) {
    return {std::cos(angle) * radius, y, std::sin(angle) * radius};
}

// A surface of revolution about y from a profile of (radius, height, normal
// radius part, normal height part), listed from the bottom to the top.
struct ProfilePoint {
    float r, y, nr, ny;
};

// Each pair of neighbouring profile points becomes a band of segments, two triangles per segment.
// Neighbouring segments use the same normals at their common edge, so the surface is shaded
// smoothly around.
void lathe(std::vector<Vertex>& out, const std::vector<ProfilePoint>& profile, int segments) {
    const float step = 2 * eng::kPi / static_cast<float>(segments);
    for (size_t i = 0; i + 1 < profile.size(); ++i) {
        const ProfilePoint& lo = profile[i];
        const ProfilePoint& hi = profile[i + 1];
        for (int s = 0; s < segments; ++s) {
            float a0 = step * static_cast<float>(s), a1 = step * static_cast<float>(s + 1);
            Vertex p00{ring(a0, lo.r, lo.y), ring(a0, lo.nr, lo.ny)};
            Vertex p01{ring(a1, lo.r, lo.y), ring(a1, lo.nr, lo.ny)};
            Vertex p10{ring(a0, hi.r, hi.y), ring(a0, hi.nr, hi.ny)};
            Vertex p11{ring(a1, hi.r, hi.y), ring(a1, hi.nr, hi.ny)};
            // Angle grows from +x towards +z, so (p10 - p00) x (p01 - p00) points out.
            if (lo.r > 1e-6f) {
                out.push_back(p00);
                out.push_back(p10);
                out.push_back(p01);
            }
            // At a pole both upper corners fall on one point and this triangle would have no area;
            // the test on lo.r does the same for the lower pole. A threshold is used because the
            // cosine at a pole comes out as a tiny number, not exactly 0.
            if (hi.r > 1e-6f) {
                out.push_back(p01);
                out.push_back(p10);
                out.push_back(p11);
            }
        }
    }
}

void cap(std::vector<Vertex>& out, float y, float radius, bool top, int segments) {
    const float step = 2 * eng::kPi / static_cast<float>(segments);
    Vec3 n{0, top ? 1.0f : -1.0f, 0};
    Vec3 c{0, y, 0};
    for (int s = 0; s < segments; ++s) {
        Vec3 a = ring(step * static_cast<float>(s), radius, y);
        Vec3 b = ring(step * static_cast<float>(s + 1), radius, y);
        // Angles run from +x to +z, which is clockwise seen from above, so the upper disc takes b
        // before a to face up.
        if (top) {
            out.push_back({c, n});
            out.push_back({b, n});
            out.push_back({a, n});
        } else {
            out.push_back({c, n});
            out.push_back({a, n});
            out.push_back({b, n});
        }
    }
}

// Gives rings + 1 points, always from low to high as the sweep expects. The normal is the unit
// direction from the centre, so it needs no scaling by the radius.
std::vector<ProfilePoint> hemisphere(float centreY, float radius, bool top, int rings) {
    std::vector<ProfilePoint> p;
    for (int i = 0; i <= rings; ++i) {
        // From the pole (bottom) to the equator, or the equator to the pole (top).
        float t = static_cast<float>(i) / static_cast<float>(rings);
        float phi = top ? t * eng::kPi / 2 : -eng::kPi / 2 + t * eng::kPi / 2;
        float nr = std::cos(phi), ny = std::sin(phi);
        p.push_back({radius * nr, centreY + radius * ny, nr, ny});
    }
    return p;
}

}  // namespace

std::vector<Vertex> buildShape(Shape shape, int segments) {
    if (segments < 3) segments = 3;
    std::vector<Vertex> out;
    const int rings = std::max(2, segments / 2);
    switch (shape) {
        case Shape::Box:
            box(out);
            break;
        case Shape::Plane:
            plane(out);
            break;
        case Shape::Sphere: {
            auto lower = hemisphere(0, 0.5f, false, rings / 2 + 1);
            auto upper = hemisphere(0, 0.5f, true, rings / 2 + 1);
            // Both halves contain the equator; the second copy is skipped, as it would make a band
            // of zero height. With 24 segments each half has 8 points, so 15 remain and make 14
            // bands.
            lower.insert(lower.end(), upper.begin() + 1, upper.end());
            lathe(out, lower, segments);
            break;
        }
        case Shape::Capsule: {
            auto lower = hemisphere(-0.5f, 0.5f, false, rings / 2 + 1);
            auto upper = hemisphere(0.5f, 0.5f, true, rings / 2 + 1);
            // Here both equators stay: they lie at -0.5 and 0.5, and the band between them is the
            // straight side.
            lower.insert(lower.end(), upper.begin(), upper.end());
            lathe(out, lower, segments);
            break;
        }
        case Shape::Cylinder:
            // The side has purely radial normals and the caps bring their own vertices with
            // vertical ones, so the rim stays a sharp edge.
            lathe(out, {{0.5f, -1, 1, 0}, {0.5f, 1, 1, 0}}, segments);
            cap(out, -1, 0.5f, false, segments);
            cap(out, 1, 0.5f, true, segments);
            break;
    }
    return out;
}

}  // namespace shell::desk
