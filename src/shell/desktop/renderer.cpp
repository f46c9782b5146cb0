/*
 * Turns one frame's draw list into OpenGL calls: a shadow map when one is due, then the scene,
 * then the interface on top. Creation builds the text engine and GL objects first, and drawing,
 * reading back and destruction need the same GL context to be current. Each frame computes one
 * view-projection matrix, which the scene passes use for culling and for their shaders. Scratch
 * vectors for instances, sort order and UI vertices are refilled by each pass, so their contents
 * do not outlive it. Passes put back the GL state they change, because the next pass and the next
 * frame's clear rely on it.
 */
#include "shell/desktop/renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/base/log.h"
#include "shell/desktop/gl_util.h"
#include "shell/desktop/renderer_models.h"
#include "shell/desktop/shapes.h"

namespace shell::desk {

using eng::Mat4;
using eng::Vec3;

namespace {

// Shader bodies use only what GLSL ES 3.00 also accepts: no geometry stages,
// no doubles, explicit locations only on vertex inputs and the colour output.
const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
layout(location = 6) in vec4 aColor;
uniform mat4 uViewProj;
uniform mat4 uShadowMatrix;
uniform vec3 uEye;
out vec3 vNormal;
out vec4 vColor;
out vec3 vWorld;
out vec4 vShadow;
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 world = model * vec4(aPos, 1.0);
    mat3 m = mat3(model);
    // Inverse-transpose of rotation times scale, without a matrix inverse per vertex.
    vec3 s2 = vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2]));
    vNormal = m * (aNormal / max(s2, vec3(1e-8)));
    vColor = vec4(aColor.rgb * aColor.rgb, aColor.a);
    vWorld = world.xyz;
    vShadow = uShadowMatrix * world;
    gl_Position = uViewProj * world;
}
)";

// Corners run from -0.5 to 0.5, so the size is the full width of the particle, and doubling them
// gives the fragment shader a range of -1 to 1. A streak lengthens the quad backwards: with size
// 0.2 and a streak 1 long across the view, the quad is 0.2 wide and 1.2 long, its centre moves
// back by 0.5, and it spans from 1.1 behind the position to 0.1 ahead. A streak pointing straight
// at the camera projects to nothing and leaves a plain square.
const char* kBillboardVertex = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aCentreSize;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec3 aStreak;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec3 uEye;
out vec2 vCorner;
out vec4 vColor;
out float vDistance;
void main() {
    vec3 across = uRight, along = uUp;
    vec3 centre = aCentreSize.xyz;
    float size = aCentreSize.w, reach = size;
    // A streak lies along its motion as the camera sees it, as wide as the particle.
    vec3 forward = cross(uRight, uUp);
    vec3 s = aStreak - forward * dot(aStreak, forward);
    if (dot(s, s) > 1e-6) {
        along = normalize(s);
        across = normalize(cross(forward, along));
        reach = size + sqrt(dot(s, s));
        centre -= s * 0.5;
    }
    vec3 world = centre + across * aCorner.x * size + along * aCorner.y * reach;
    vCorner = aCorner * 2.0;
    vColor = aColor;
    vDistance = length(world - uEye);
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";

// Cuts the quad to a disc, or to an ellipse when streaked, that fades outwards: alpha is full in
// the middle, 0.75 at half the radius and 0 at the rim. A fog range whose end is not past its
// start means no fog, which also keeps the division away from zero. Colours are mixed here as
// given, without the squaring the mesh shader does.
const char* kBillboardFragment = R"(
in vec2 vCorner;
in vec4 vColor;
in float vDistance;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
layout(location = 0) out vec4 fragColor;
void main() {
    float r2 = dot(vCorner, vCorner);
    if (r2 > 1.0) discard;
    float fog = 0.0;
    if (uFogRange.y > uFogRange.x)
        fog = clamp((vDistance - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
    fragColor = vec4(mix(vColor.rgb, uFogColor, fog), vColor.a * (1.0 - r2));
}
)";

// A triangle over the whole screen at the far plane: drawn after the scene, it
// shades only the pixels nothing else covered.
const char* kSkyVertex = R"(
layout(location = 0) in vec2 aPos;
uniform mat4 uInverseViewProj;
out vec3 vDir;
void main() {
    // Across the screen the ray's far point moves in a straight line, so it interpolates exactly.
    vec4 near = uInverseViewProj * vec4(aPos, -1.0, 1.0);
    vec4 far = uInverseViewProj * vec4(aPos, 1.0, 1.0);
    vDir = far.xyz / far.w - near.xyz / near.w;
    gl_Position = vec4(aPos, 1.0, 1.0);
}
)";

// The fourth power keeps the haze low: a ray with y = 0.5 takes about 6% of the horizon colour,
// one with y = 0.1 about 66%. The direction is normalised per pixel because interpolation does not
// keep its length.
const char* kSkyFragment = R"(
in vec3 vDir;
uniform vec3 uZenith;
uniform vec3 uHorizon;
layout(location = 0) out vec4 fragColor;
void main() {
    // A haze band over the horizon, the deep colour overhead; below it the fog's colour.
    float low = 1.0 - max(normalize(vDir).y, 0.0);
    low *= low;
    fragColor = vec4(mix(uZenith, uHorizon, low * low), 1.0);
}
)";

// Positions are pixels with the origin at the bottom left, since y is not flipped: on a screen 800
// wide, x = 200 becomes 200 / 800 * 2 - 1 = -0.5. The offset is in pixels too and moves a whole
// drawUi call.
const char* kUiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
uniform vec2 uOffset;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4((aPos + uOffset) / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Glyph pages hold coverage in the red channel alone; with uAlphaOnly set it becomes the alpha of
// a white texel, so the text takes its colour from the vertices.
const char* kUiFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uAlphaOnly;
layout(location = 0) out vec4 fragColor;
void main() {
    vec4 t = texture(uTex, vUv);
    if (uAlphaOnly == 1) t = vec4(1.0, 1.0, 1.0, t.r);
    fragColor = t * vColor;
}
)";

void uniform3(GLint loc, Vec3 v) {
    glUniform3f(loc, v.x, v.y, v.z);
}
void uniform3(GLint loc, eng::Color c) {
    glUniform3f(loc, c.r, c.g, c.b);
}

// Must match the Shape values, which init makes by casting 0 to 4; the radius and height tables in
// drawMeshes are indexed the same way.
constexpr int kShapeCount = 5;
constexpr float kFlat = 0.3f;         // metres: thinner than this casts no shadow
// Sixteen floats of matrix and four of colour. The offsets used in drawMeshes, both when filling
// the buffer and when setting the attribute pointers, depend on this layout.
constexpr int kInstanceFloats = 20;   // model matrix, colour
// 3 + 1 + 4 + 3 floats. The offsets 0, 4 and 8 set in init must agree with the order in which
// drawScene writes them.
constexpr int kBillboardFloats = 11;  // centre, size, colour, streak

}  // namespace

// The answer comes from the current GL context, so one must be bound before this is called. ES
// fragment shaders have no default float precision, hence the precision lines there.
const char* Renderer::shaderPrelude() {
    // The same bodies run on desktop OpenGL and on OpenGL ES 3.0 (phones).
    if (!epoxy_is_desktop_gl()) return "#version 300 es\nprecision highp float;\nprecision highp int;\n";
    return "#version 330 core\n";
}

// Owns the GL names that live as long as the renderer. Names start at 0, which the glDelete calls
// ignore, so a set-up that stopped halfway can still be destroyed; the context must be current
// when that happens.
struct Renderer::Gl {
    GLuint mesh = 0, billboard = 0, ui = 0, plain = 0, depth = 0, sky = 0;
    struct MeshUniforms {
        GLint viewProj, eye, lightDir, lightColor, ambient, ground, fogColor, fogRange, shadowMatrix,
            shadowOn, shadowMap;
    };
    // Uniform locations belong to one program, so each of the three mesh programs has its own set.
    // A uniform that a program lacks gets location -1, and setting that is silently ignored, which
    // lets drawMeshes run the same code for the lit and the plain program.
    MeshUniforms m{}, plainU{}, depthU{};
    struct {
        GLint inverseViewProj, zenith, horizon;
    } s{};
    GLuint skyVao = 0, skyVbo = 0;
    struct {
        GLint viewProj, right, up, eye, fogColor, fogRange;
    } b{};
    struct {
        GLint screen, offset, tex, alphaOnly;
    } u{};
    std::array<GLuint, kShapeCount> shapeVao{}, shapeVbo{};
    std::array<GLsizei, kShapeCount> shapeCount{};
    GLuint instances = 0;
    GLuint billboardVao = 0, billboardQuad = 0, billboardInstances = 0;
    GLuint uiVao = 0, uiVbo = 0;
    GLuint white = 0;

    ~Gl() {
        for (GLuint p : {mesh, billboard, ui, plain, depth, sky})
            if (p) glDeleteProgram(p);
        glDeleteVertexArrays(1, &skyVao);
        glDeleteBuffers(1, &skyVbo);
        glDeleteVertexArrays(kShapeCount, shapeVao.data());
        glDeleteBuffers(kShapeCount, shapeVbo.data());
        GLuint buffers[] = {instances, billboardQuad, billboardInstances, uiVbo};
        glDeleteBuffers(4, buffers);
        GLuint arrays[] = {billboardVao, uiVao};
        glDeleteVertexArrays(2, arrays);
        glDeleteTextures(1, &white);
    }
};

// Moves the eye to the origin, then undoes the camera's rotation; the conjugate is the inverse
// only for a unit quaternion. Negating the third row puts what lies ahead at negative z: with the
// eye at the origin and no rotation, (0, 0, 5) becomes (0, 0, -5). That mirroring also reverses
// triangle winding, which the front-face setting in drawScene depends on.
Mat4 viewMatrix(const View& v) {
    Mat4 inverseRotation = Mat4::trs(Vec3{}, v.rotation.conjugate(), Vec3::one());
    Mat4 translate = Mat4::trs(-v.eye, eng::Quat{}, Vec3::one());
    Mat4 r = inverseRotation * translate;
    // Our cameras look along +z; OpenGL's along -z.
    for (int c = 0; c < 4; ++c)
        r.at(2, c) = -r.at(2, c);
    return r;
}

Mat4 projectionMatrix(const View& v, float aspect) {
    if (v.orthographic) {
        // The size is half the view's height: orthoSize 10 at aspect 1.6 shows 20 units high and
        // 32 wide.
        float h = v.orthoSize, w = h * aspect;
        return Mat4::orthographic(-w, w, -h, h, v.nearPlane, v.farPlane);
    }
    return Mat4::perspective(v.fovY, aspect, v.nearPlane, v.farPlane);
}

// Needs a current GL context. A failure at any step returns null and destroys the half-built
// renderer, with the reason left in `error`. The text engine comes before the cache, which is
// built on a reference to it.
std::unique_ptr<Renderer> Renderer::create(ImageLoader loadImage, std::string& error) {
    std::unique_ptr<Renderer> r(new Renderer);
    r->loadImage_ = std::move(loadImage);
    r->text_ = TextEngine::open(error);
    if (!r->text_) return nullptr;
    r->textCache_ = std::make_unique<TextCache>(*r->text_);
    if (!r->init(error)) return nullptr;
    return r;
}

// The context must still be current here. The members holding GL objects of their own go first,
// then the texture caches; gl_ follows when the members are destroyed after this body. Pictures
// that failed to load have id 0, which glDeleteTextures skips.
Renderer::~Renderer() {
    modelPass_.reset();
    targets_.reset();
    for (auto& [key, t] : images_)
        glDeleteTextures(1, &t.id);
    for (auto& [key, t] : runtime_)
        glDeleteTextures(1, &t.id);
    for (auto& [id, rev] : pageTextures_)
        glDeleteTextures(1, &id);
}

bool Renderer::init(std::string& error) {
    gl_ = std::make_unique<Gl>();
    Gl& g = *gl_;
    // Each link is tried only if the one before it succeeded, so `error` keeps the first failure,
    // and a non-zero sky program at the end proves that all six linked. A new program has to join
    // this chain, not stand beside it.
    g.mesh = linkProgram(kMeshVertex, kLitFragment, "", error);
    g.billboard = g.mesh ? linkProgram(kBillboardVertex, kBillboardFragment, "", error) : 0;
    g.ui = g.billboard ? linkProgram(kUiVertex, kUiFragment, "", error) : 0;
    g.plain = g.ui ? linkProgram(kMeshVertex, kPlainFragment, "plain ", error) : 0;
    g.depth = g.plain ? linkProgram(kMeshVertex, kDepthFragment, "shadow ", error) : 0;
    g.sky = g.depth ? linkProgram(kSkyVertex, kSkyFragment, "sky ", error) : 0;
    if (!g.sky) return false;
    auto loc = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
    auto meshUniforms = [&](GLuint p) {
        return Gl::MeshUniforms{loc(p, "uViewProj"),   loc(p, "uEye"),      loc(p, "uLightDir"),
                                loc(p, "uLightColor"), loc(p, "uAmbient"),  loc(p, "uGround"),
                                loc(p, "uFogColor"),   loc(p, "uFogRange"), loc(p, "uShadowMatrix"),
                                loc(p, "uShadowOn"),   loc(p, "uShadowMap")};
    };
    g.m = meshUniforms(g.mesh);
    g.plainU = meshUniforms(g.plain);
    g.depthU = meshUniforms(g.depth);
    g.s = {loc(g.sky, "uInverseViewProj"), loc(g.sky, "uZenith"), loc(g.sky, "uHorizon")};
    // The long side runs along x + y = 2 and so passes through the screen's corner (1, 1): one
    // triangle covers the square from -1 to 1 with no seam.
    const float screenTriangle[] = {-1, -1, 3, -1, -1, 3};
    glGenVertexArrays(1, &g.skyVao);
    glGenBuffers(1, &g.skyVbo);
    glBindVertexArray(g.skyVao);
    glBindBuffer(GL_ARRAY_BUFFER, g.skyVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof screenTriangle, screenTriangle, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    g.b = {loc(g.billboard, "uViewProj"), loc(g.billboard, "uRight"),    loc(g.billboard, "uUp"),
           loc(g.billboard, "uEye"),      loc(g.billboard, "uFogColor"), loc(g.billboard, "uFogRange")};
    g.u = {loc(g.ui, "uScreen"), loc(g.ui, "uOffset"), loc(g.ui, "uTex"), loc(g.ui, "uAlphaOnly")};

    glGenBuffers(1, &g.instances);
    glGenVertexArrays(kShapeCount, g.shapeVao.data());
    glGenBuffers(kShapeCount, g.shapeVbo.data());
    for (int s = 0; s < kShapeCount; ++s) {
        std::vector<Vertex> verts = buildShape(static_cast<Shape>(s));
        g.shapeCount[static_cast<size_t>(s)] = static_cast<GLsizei>(verts.size());
        glBindVertexArray(g.shapeVao[static_cast<size_t>(s)]);
        glBindBuffer(GL_ARRAY_BUFFER, g.shapeVbo[static_cast<size_t>(s)]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(Vertex)), verts.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              bufferOffset(offsetof(Vertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              bufferOffset(offsetof(Vertex, normal)));
        glBindBuffer(GL_ARRAY_BUFFER, g.instances);
        // Attributes 2 to 6 are the four matrix columns and the colour, stepping once per
        // instance. Their pointers are not set here, because each shape's run starts at a
        // different offset every time; drawMeshes sets them before each draw.
        for (GLuint a = 2; a <= 6; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
    }

    // Two triangles making a square of side 1, so that a billboard's size is its full width.
    const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
    glGenVertexArrays(1, &g.billboardVao);
    glGenBuffers(1, &g.billboardQuad);
    glGenBuffers(1, &g.billboardInstances);
    glBindVertexArray(g.billboardVao);
    glBindBuffer(GL_ARRAY_BUFFER, g.billboardQuad);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    // Unlike the meshes, billboards start at offset 0 in a buffer of their own, so these pointers
    // can be set once: refilling the buffer with glBufferData keeps its name and the pointers to
    // it.
    glBindBuffer(GL_ARRAY_BUFFER, g.billboardInstances);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, kBillboardFloats * sizeof(float), nullptr);
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, kBillboardFloats * sizeof(float),
                          bufferOffset(4 * sizeof(float)));
    glVertexAttribDivisor(2, 1);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, kBillboardFloats * sizeof(float),
                          bufferOffset(8 * sizeof(float)));
    glVertexAttribDivisor(3, 1);

    glGenVertexArrays(1, &g.uiVao);
    glGenBuffers(1, &g.uiVbo);
    glBindVertexArray(g.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, g.uiVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), bufferOffset(offsetof(UiVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), bufferOffset(offsetof(UiVertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), bufferOffset(offsetof(UiVertex, r)));
    glBindVertexArray(0);

    // Stands in for a picture where there is none: sampling white leaves the vertex colour
    // unchanged, so plain quads and minimaps share the UI shader with textured ones.
    const unsigned char white[4] = {255, 255, 255, 255};
    glGenTextures(1, &g.white);
    glBindTexture(GL_TEXTURE_2D, g.white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // GL keeps an error flag until it is read, so this one check covers the calls above, and also
    // anything left over from before init.
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = eng::cat("OpenGL error ", e, " while setting up the renderer");
        return false;
    }
    return true;
}

// Takes the planes from the matrix rows: a point is inside when w - x, w + x and the same pairs
// for y and z are not negative, so each plane is the fourth row minus or plus one of the others.
// The normals point inwards, and the order is minus then plus for x, y and z.
std::array<std::array<float, 4>, 6> frustumPlanes(const Mat4& viewProj) {
    std::array<std::array<float, 4>, 6> planes{};
    for (int i = 0; i < 3; ++i)
        for (int sign = -1; sign <= 1; sign += 2) {
            auto& pl = planes[static_cast<size_t>(i * 2 + (sign > 0))];
            for (int c = 0; c < 4; ++c)
                pl[static_cast<size_t>(c)] = viewProj.at(3, c) + static_cast<float>(sign) * viewProj.at(i, c);
            // Scaling the normal to length 1 makes the plane's value a distance in world units,
            // which sphereInside can compare with a radius. A zero normal is left as it is, to
            // avoid dividing by zero.
            const float n = std::sqrt(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2]);
            if (n > 0)
                for (float& v : pl)
                    v /= n;
        }
    return planes;
}

// Rejects a sphere only when it lies wholly behind one plane: with radius 2, a centre 1.5 outside
// still passes and one 2.5 outside fails. A sphere near a corner may pass while being out of view,
// which costs a draw but never loses anything visible.
bool sphereInside(const std::array<std::array<float, 4>, 6>& planes, Vec3 c, float radius) {
    for (const auto& pl : planes)
        if (pl[0] * c.x + pl[1] * c.y + pl[2] * c.z + pl[3] < -radius) return false;
    return true;
}

Mat4 shadowViewProjection(const View& v, float aspect, Vec3 lightDirection, float distance, int texels) {
    // The smallest sphere round the view's first `distance` units: its size does not
    // change as the camera turns, so the shadows' texels do not swim.
    const float d = std::max(1.0f, std::min(distance, v.farPlane));
    float reach2 = 0, along = d;
    if (v.orthographic) {
        const float h = v.orthoSize, w = h * aspect;
        // An orthographic view is a box, so the sphere sits halfway along it and reaches to a
        // corner.
        along = d * 0.5f;
        reach2 = along * along + h * h + w * w;
    } else {
        const float hy = d * std::tan(v.fovY * 0.5f * 3.14159265f / 180), hx = hy * aspect;
        const float side2 = hx * hx + hy * hy;
        // The point on the view axis that is as far from the eye as from the far corners. With d =
        // 60, a 60 degree view and aspect 1, side2 is 2400, so along = (3600 + 2400) / 120 = 50
        // and the radius is 50 as well. For very wide views that point would lie beyond the far
        // plane, so it is held at d and the larger of the two distances becomes the radius.
        along = std::min(d, (d * d + side2) / (2 * d));
        reach2 = std::max(along * along, (d - along) * (d - along) + side2);
    }
    const float radius = std::sqrt(reach2);
    const Vec3 forward = v.rotation * Vec3::forward();
    const Vec3 centre = v.eye + forward * along;
    Vec3 dir = lightDirection.normalized();
    // lookAt needs an up vector that is not parallel to the direction; a light within about 8
    // degrees of vertical therefore takes z as up.
    const Vec3 up = std::fabs(dir.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
    // Casters stand behind the sphere too: a tower's top is some way up the sun's ray.
    const float back = radius + 80;
    // Looks from the origin, not from the sphere, so this matrix depends on the light alone. The
    // sphere's position goes into the projection's bounds, where it can be rounded to the texel
    // grid.
    Mat4 view = Mat4::lookAt(Vec3{}, dir, up);
    // Whole texels only, in the light's plane.
    const float texel = 2 * radius / static_cast<float>(std::max(1, texels));
    Vec3 c = view.transformPoint(centre);
    // With radius 50 and 2000 texels, a texel is 0.05 units and the centre moves in steps of 0.05.
    // Fixed things then keep their place within a texel while the camera moves, and shadow edges
    // do not crawl.
    c.x = std::floor(c.x / texel) * texel;
    c.y = std::floor(c.y / texel) * texel;
    // Depth along the light is -z in this view. The near side reaches back past the sphere by the
    // extra distance for tall casters, the far side stops at its edge. Either bound may be
    // negative, which an orthographic projection allows.
    const Mat4 proj = Mat4::orthographic(c.x - radius, c.x + radius, c.y - radius, c.y + radius, -c.z - back,
                                         -c.z + radius);
    return proj * view;
}

// The frame counter moves on even when the size is empty and nothing is drawn; the shadow interval
// and the age of run-time textures are both counted with it.
void Renderer::draw(const DrawList& list, int width, int height) {
    ++frame_;
    stats_ = {};
    if (width <= 0 || height <= 0) return;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    Mat4 proj = projectionMatrix(list.view, aspect);
    if (list.shake.x != 0 || list.shake.y != 0) {
        // Turns pixels into clip units: 8 pixels on a width of 1600 is 0.01, and half the width
        // times that is 8 again. Applied after the projection, the move is scaled by w and so is
        // the same on screen at every depth. The shadow map is built from the unshaken view.
        Mat4 nudge = Mat4::trs(
            {2 * list.shake.x / static_cast<float>(width), 2 * list.shake.y / static_cast<float>(height), 0},
            eng::Quat{}, Vec3::one());
        proj = nudge * proj;
    }
    const Mat4 viewProj = proj * viewMatrix(list.view);
    const Lighting& L = list.light;
    const bool sunUp = L.color.r + L.color.g + L.color.b > 0;
    // A black light or a scene with neither meshes nor models needs no map.
    shadowOn_ =
        !settings_.minimal && settings_.shadows && sunUp && (!list.meshes.empty() || !list.models.empty());
    if (!shadowOn_) {
        // Zero marks that there is no usable map, so one is drawn at once when shadows come back,
        // whatever the interval.
        shadowFrame_ = 0;
    } else if (shadowFrame_ == 0 ||
               frame_ - shadowFrame_ >= static_cast<unsigned>(std::max(1, settings_.shadowInterval))) {
        // With an interval of 3, a map drawn in frame 10 serves 11 and 12 and is replaced in 13.
        // The matrix is stored along with the map and must change only with it, or the reused map
        // would be looked up in the wrong place.
        shadowMatrix_ = drawShadowMap(list, aspect);
        shadowFrame_ = frame_;
    }

    beginScene(width, height);
    glViewport(0, 0, width, height);
    const eng::Color& sky = list.light.sky;
    glClearColor(sky.r, sky.g, sky.b, 1);
    // glClear obeys the depth mask and the scissor test, so the passes that change these must put
    // them back.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawScene(list, viewProj, width, height);
    endScene(width, height);
    stats_.shadows = shadowOn_;
    stats_.antialias = antialias_;
    // The interface comes after endScene and goes straight over the finished picture; the overlay
    // is drawn last and does not shake.
    drawUi(list.ui, list.minimaps, width, height, list.shake);
    drawUi(list.overlay, {}, width, height, {});
    textCache_->endFrame();
    if (frame_ % 120 == 0) dropUnused();
}

void Renderer::drawScene(const DrawList& list, const Mat4& viewProj, int width, int height) {
    (void)width;
    (void)height;
    Gl& g = *gl_;
    const Lighting& L = list.light;

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The view flips z (our cameras look along +z), so outward faces arrive clockwise.
    glFrontFace(GL_CW);

    // Models first: buildings hide most of the ground, and a software
    // rasteriser skips the hidden pixels of what comes after.
    if (shadowOn_ && targets_) {
        glActiveTexture(GL_TEXTURE0 + kShadowUnit);
        glBindTexture(GL_TEXTURE_2D, shadowTexture());
        // Back to unit 0, since later binds and texture uploads act on the active unit and would
        // otherwise replace the shadow map in its own.
        glActiveTexture(GL_TEXTURE0);
    }
    if (!list.models.empty()) drawModels(list, viewProj, false);
    if (!list.meshes.empty()) drawMeshes(list, viewProj, MeshPass::Opaque);

    if (!settings_.minimal) {
        // After the opaque scene, at the far plane: only the open sky is shaded.
        glDepthFunc(GL_LEQUAL);
        // The sky lands at depth 1, the very value the buffer was cleared to, so the usual GL_LESS
        // would reject it everywhere.
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);  // the screen's triangle winds the other way from the scene
        glUseProgram(g.sky);
        glUniformMatrix4fv(g.s.inverseViewProj, 1, GL_FALSE, viewProj.inverse().m);
        uniform3(g.s.zenith, L.sky);
        uniform3(g.s.horizon, L.horizon);
        glBindVertexArray(g.skyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats_.drawCalls;
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
        glEnable(GL_CULL_FACE);
    }
    // See-through things do not write depth, so a sky drawn after them would paint over them
    // wherever nothing opaque lies behind.
    if (!list.models.empty()) drawModels(list, viewProj, false, true);
    if (!list.meshes.empty()) drawMeshes(list, viewProj, MeshPass::SeeThrough);

    if (!list.billboards.empty()) {
        // Billboards are blended in list order, not sorted. They are tested against the scene's
        // depth but do not write it, so one particle's quad does not cut a hole in the next.
        instanceData_.resize(list.billboards.size() * kBillboardFloats);
        float* dst = instanceData_.data();
        for (const Billboard& b : list.billboards) {
            const float v[kBillboardFloats] = {b.position.x, b.position.y, b.position.z, b.size,
                                               b.color.r,    b.color.g,    b.color.b,    b.color.a,
                                               b.streak.x,   b.streak.y,   b.streak.z};
            std::memcpy(dst, v, sizeof v);
            dst += kBillboardFloats;
        }
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        glUseProgram(g.billboard);
        glUniformMatrix4fv(g.b.viewProj, 1, GL_FALSE, viewProj.m);
        uniform3(g.b.right, list.view.rotation * Vec3::right());
        uniform3(g.b.up, list.view.rotation * Vec3::up());
        uniform3(g.b.eye, list.view.eye);
        uniform3(g.b.fogColor, L.fogColor);
        glUniform2f(g.b.fogRange, L.fogStart, L.fogEnd);
        glBindVertexArray(g.billboardVao);
        glBindBuffer(GL_ARRAY_BUFFER, g.billboardInstances);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceData_.size() * sizeof(float)),
                     instanceData_.data(), GL_STREAM_DRAW);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(list.billboards.size()));
        ++stats_.drawCalls;
        stats_.triangles += 2 * static_cast<long long>(list.billboards.size());
        glDepthMask(GL_TRUE);
    }
    // The UI pass expects culling and the depth test to be off: its quads all lie at one depth and
    // must cover the scene in the order they are drawn.
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
}

// One pass over the primitives: the opaque ones, the see-through ones (after
// the sky, blended far to near), or the opaque ones again into the shadow map.
void Renderer::drawMeshes(const DrawList& list, const Mat4& viewProj, MeshPass pass) {
    Gl& g = *gl_;
    const bool shadow = pass == MeshPass::Shadow;
    const bool cull = !settings_.minimal;
    // Bounding radius of each unit shape (the plane is 10 across, the cylinder and capsule 2 high).
    static constexpr float kRadius[kShapeCount] = {0.87f, 0.5f, 1.12f, 1.0f, 7.08f};
    // Indexed by Shape like the radii, which are rounded up so that culling errs towards drawing:
    // the plane's corner is 7.071 from its centre, held as 7.08. The shadow test multiplies this
    // height by the matrix's vertical scale and adds what a tilt contributes. Scaled by 0.2, a
    // shape of height 1 falls below kFlat and is skipped, while one of height 2 comes to 0.4 and
    // casts.
    static constexpr float kHeight[kShapeCount] = {1, 1, 2, 2, 0};
    const auto planes = frustumPlanes(viewProj);
    const Vec3 eye = list.view.eye;
    order_.clear();
    for (size_t i = 0; i < list.meshes.size(); ++i) {
        const MeshItem& m = list.meshes[i];
        const bool clear = m.color.a < 1;
        // An alpha of exactly 1 counts as opaque. The shadow and opaque passes skip see-through
        // items, and the see-through pass skips the rest, so each item belongs to one of the two
        // visible passes.
        if (shadow ? clear : clear != (pass == MeshPass::SeeThrough)) continue;
        // Flat things on the ground (the ground itself, roads, markings) take shadows but cast
        // none worth their cost: each would fill the whole map once more.
        if (shadow && std::fabs(m.model.at(1, 1)) * kHeight[static_cast<size_t>(m.shape)] +
                              std::fabs(m.model.at(1, 0)) + std::fabs(m.model.at(1, 2)) <
                          kFlat)
            continue;
        // Matrices are stored by column, so elements 12 to 14 are the translation, taken as the
        // centre of the bounding sphere.
        const float* t = &m.model.m[12];
        const Vec3 at{t[0], t[1], t[2]};
        if (cull) {
            // The longest of the three axis columns, so the sphere still encloses a shape that is
            // scaled unevenly.
            float scale = 0;
            for (int col = 0; col < 3; ++col)
                scale = std::max(scale,
                                 Vec3{m.model.at(0, col), m.model.at(1, col), m.model.at(2, col)}.length());
            if (!sphereInside(planes, at, kRadius[static_cast<size_t>(m.shape)] * scale)) {
                if (!shadow) ++stats_.culled;
                continue;
            }
        }
        // Squared distance sorts the same as distance and saves a root; the index settles ties, so
        // equal distances keep a steady order from frame to frame.
        order_.push_back({(at - eye).lengthSquared(), static_cast<uint32_t>(i)});
    }
    if (order_.empty()) return;
    // Near to far: software rasterisers skip the hidden pixels of what comes later.
    // See-through ones far to near, so each blends over what is behind it.
    if (!shadow) std::sort(order_.begin(), order_.end());
    if (pass == MeshPass::SeeThrough) std::reverse(order_.begin(), order_.end());
    // Counting sort by shape into one instance buffer, the order kept inside each shape.
    std::array<size_t, kShapeCount> counts{}, starts{};
    for (const auto& o : order_)
        ++counts[static_cast<size_t>(list.meshes[o.second].shape)];
    // Items in order with shapes 0, 2, 0 give counts {2, 0, 1} and starts {0, 2, 2}, and `fill`
    // then places them in slots 0, 2 and 1. `starts` must stay untouched, as the draw loop below
    // reads it.
    size_t run = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        starts[i] = run;
        run += counts[i];
    }
    std::array<size_t, kShapeCount> fill = starts;
    instanceData_.resize(order_.size() * kInstanceFloats);
    for (const auto& o : order_) {
        const MeshItem& m = list.meshes[o.second];
        float* dst = &instanceData_[fill[static_cast<size_t>(m.shape)]++ * kInstanceFloats];
        std::memcpy(dst, m.model.m, 16 * sizeof(float));
        dst[16] = m.color.r;
        dst[17] = m.color.g;
        dst[18] = m.color.b;
        dst[19] = m.color.a;
    }
    glBindBuffer(GL_ARRAY_BUFFER, g.instances);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceData_.size() * sizeof(float)),
                 instanceData_.data(), GL_STREAM_DRAW);

    const Lighting& L = list.light;
    // The depth program needs just the matrix; the lighting uniforms are skipped for it.
    const GLuint program = shadow ? g.depth : settings_.minimal ? g.plain : g.mesh;
    const Gl::MeshUniforms& u = shadow ? g.depthU : settings_.minimal ? g.plainU : g.m;
    glUseProgram(program);
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, viewProj.m);
    if (!shadow) {
        uniform3(u.eye, list.view.eye);
        uniform3(u.lightDir, L.direction.normalized());
        uniform3(u.lightColor, L.color);
        uniform3(u.ambient, L.ambient);
        uniform3(u.ground, L.ground);
        // The lit shader mixes in linear terms; the plain one has no fog.
        uniform3(u.fogColor, eng::Color{L.fogColor.r * L.fogColor.r, L.fogColor.g * L.fogColor.g,
                                        L.fogColor.b * L.fogColor.b, 1});
        glUniform2f(u.fogRange, L.fogStart, L.fogEnd);
        glUniformMatrix4fv(u.shadowMatrix, 1, GL_FALSE, shadowMatrix_.m);
        glUniform1i(u.shadowOn, shadowOn_ ? 1 : 0);
        glUniform1i(u.shadowMap, kShadowUnit);
    }
    // Blended surfaces leave depth alone so that they do not hide others drawn after them; the
    // mask and blending are put back at the end of the method.
    if (pass == MeshPass::SeeThrough) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
    }
    for (size_t shape = 0; shape < counts.size(); ++shape) {
        if (counts[shape] == 0) continue;
        glBindVertexArray(g.shapeVao[shape]);
        glBindBuffer(GL_ARRAY_BUFFER, g.instances);
        // The instanced draw call has no parameter for a first instance, so the pointers move to
        // the shape's run instead: a run starting at instance 2 begins at byte 2 * 20 * 4 = 160.
        const size_t base = starts[shape] * kInstanceFloats * sizeof(float);
        const GLsizei stride = kInstanceFloats * sizeof(float);
        for (GLuint col = 0; col < 4; ++col)
            glVertexAttribPointer(2 + col, 4, GL_FLOAT, GL_FALSE, stride,
                                  bufferOffset(base + col * 4 * sizeof(float)));
        glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, stride, bufferOffset(base + 16 * sizeof(float)));
        glDrawArraysInstanced(GL_TRIANGLES, 0, g.shapeCount[shape], static_cast<GLsizei>(counts[shape]));
        ++stats_.drawCalls;
        const long long tris =
            static_cast<long long>(g.shapeCount[shape] / 3) * static_cast<long long>(counts[shape]);
        (shadow ? stats_.shadowTriangles : stats_.triangles) += tris;
    }
    if (!shadow) stats_.meshes += static_cast<int>(order_.size());
    if (pass == MeshPass::SeeThrough) {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
}

// Finds or makes the texture for a quad, with null meaning that the caller should use the white
// one. Pixels handed over directly win over a named image and are cached by address; named images
// are cached by name and stay until the renderer goes.
const Renderer::Texture* Renderer::textureFor(const UiQuad& q) {
    auto upload = [](Texture& t, const Pixels& p) {
        glGenTextures(1, &t.id);
        glBindTexture(GL_TEXTURE_2D, t.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, p.width, p.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     p.rgba.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        t.width = p.width;
        t.height = p.height;
    };
    // glTexImage2D reads width * height * 4 bytes whatever the vector holds, so a size that does
    // not match must never reach it.
    auto valid = [](const Pixels& p) {
        return p.width > 0 && p.height > 0 && p.rgba.size() == static_cast<size_t>(p.width) * p.height * 4;
    };
    if (q.pixels) {
        auto it = runtime_.find(q.pixels.get());
        // The cache holds a weak reference and does not keep the pixels alive. Once they are
        // freed, a new picture may be given the same address, and without this check it would show
        // the old texture.
        if (it != runtime_.end() && it->second.source.expired()) {  // same address, new picture
            glDeleteTextures(1, &it->second.id);
            runtime_.erase(it);
            it = runtime_.end();
        }
        if (it == runtime_.end()) {
            if (!valid(*q.pixels)) return nullptr;
            Texture t;
            upload(t, *q.pixels);
            t.source = q.pixels;
            it = runtime_.emplace(q.pixels.get(), t).first;
        }
        // Marks the texture as used in this frame, which dropUnused goes by.
        it->second.frame = frame_;
        return &it->second;
    }
    if (q.image.empty()) return nullptr;
    auto it = images_.find(q.image);
    if (it == images_.end()) {
        Texture t;  // a missing picture stays id 0 and draws as its plain colour
        std::shared_ptr<const Pixels> p = loadImage_ ? loadImage_(q.image) : nullptr;
        if (p && valid(*p)) upload(t, *p);
        // Failures are stored too, so the loader is asked once for each name and not again every
        // frame.
        it = images_.emplace(q.image, t).first;
    }
    return it->second.id ? &it->second : nullptr;
}

// Keeps one texture for each atlas page, made on demand as the text engine adds pages. A page is
// uploaded whole, but only when its revision differs from the one last sent. drawUi calls this
// while gathering vertices, before any of its draws, so pages that grow during layout are up to
// date by then.
unsigned Renderer::glyphPage(int page) {
    const auto& pages = text_->pages();
    while (pageTextures_.size() < pages.size()) {
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        pageTextures_.emplace_back(id, 0);
    }
    auto& [id, revision] = pageTextures_[static_cast<size_t>(page)];
    const AtlasPage& p = pages[static_cast<size_t>(page)];
    if (revision != p.revision) {
        glBindTexture(GL_TEXTURE_2D, id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, AtlasPage::kSize, AtlasPage::kSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                     p.coverage.data());
        revision = p.revision;
    }
    return id;
}

void Renderer::drawUi(const std::vector<UiItem>& items, const std::vector<Minimap>& maps, int width,
                      int height, eng::Vec2 shake) {
    if (items.empty() && maps.empty()) return;
    Gl& g = *gl_;
    struct Batch {
        GLuint tex;
        int alphaOnly;
        std::optional<PixelRect> clip;
        size_t first, count;
    };
    // Works in two steps: gather the vertices and batches for everything, then upload once and
    // draw the batches in order. Later items cover earlier ones, so batches must not be reordered.
    std::vector<Batch> batches;
    uiVerts_.clear();
    // Extends the last batch when texture, mode and clip are equal and the vertices follow on
    // directly. Two plain quads of 6 vertices under the same clip become one draw of 12; a picture
    // between them makes three draws.
    auto emit = [&](GLuint tex, int alphaOnly, const std::optional<PixelRect>& clip, size_t from) {
        size_t n = uiVerts_.size() - from;
        if (n == 0) return;
        if (!batches.empty()) {
            Batch& last = batches.back();
            if (last.tex == tex && last.alphaOnly == alphaOnly && last.clip == clip &&
                last.first + last.count == from) {
                last.count += n;
                return;
            }
        }
        batches.push_back({tex, alphaOnly, clip, from, n});
    };
    size_t nextMap = 0;
    // Puts in the minimaps due before the item at `index`. It only walks forward, so the maps must
    // be sorted by `before`; the call with the largest size_t after the loop adds those that
    // belong behind the last item.
    auto mapsBefore = [&](size_t index) {
        for (; nextMap < maps.size() && maps[nextMap].before <= index; ++nextMap) {
            size_t from = uiVerts_.size();
            appendMinimap(uiVerts_, maps[nextMap]);
            emit(g.white, 0, std::nullopt, from);
        }
    };
    for (size_t index = 0; index < items.size(); ++index) {
        mapsBefore(index);
        const UiItem& item = items[index];
        if (item.kind == UiItem::Kind::Quad) {
            size_t from = uiVerts_.size();
            const Texture* t = textureFor(item.quad);
            appendQuad(uiVerts_, item.quad);
            if (item.corners) warpToCorners(uiVerts_, from, item.quad.rect, *item.corners);
            emit(t ? t->id : g.white, 0, item.clip, from);
            continue;
        }
        const UiText& text = item.text;
        if (text.text.empty() || text.color.a <= 0) continue;
        eng::Vec2 offset;
        const TextBlock& block = textCache_->layout(text, offset);
        stats_.glyphs += static_cast<int>(block.glyphs.size());
        for (const PlacedGlyph& pg : block.glyphs) {
            size_t from = uiVerts_.size();
            PixelRect r = pg.rect;
            r.x += offset.x;
            r.y += offset.y;
            appendRect(uiVerts_, r, pg.u0, pg.v0, pg.u1, pg.v1, text.color);
            // Warped by the rectangle of the whole text, not the glyph's own, so each letter keeps
            // its place inside the slanted box.
            if (item.corners) warpToCorners(uiVerts_, from, text.rect, *item.corners);
            emit(glyphPage(pg.page), 1, item.clip, from);
        }
    }
    mapsBefore(static_cast<size_t>(-1));
    if (uiVerts_.empty()) return;
    stats_.uiTriangles += static_cast<int>(uiVerts_.size() / 3);

    glEnable(GL_BLEND);
    // Alpha has factors of its own so that an opaque target stays opaque: a half-clear quad over
    // alpha 1 gives 0.5 + 1 * 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(g.ui);
    glUniform2f(g.u.screen, static_cast<float>(width), static_cast<float>(height));
    glUniform2f(g.u.offset, shake.x, shake.y);
    glUniform1i(g.u.tex, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(g.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, g.uiVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVerts_.size() * sizeof(UiVertex)),
                 uiVerts_.data(), GL_STREAM_DRAW);
    // No batch has the value -1, so the first one always sets the uniform.
    int alphaOnly = -1;
    for (const Batch& b : batches) {
        if (b.clip) {
            glEnable(GL_SCISSOR_TEST);
            // The scissor box is in window pixels and knows nothing of the shader's offset, so the
            // shake is added by hand to keep the clip in step with its contents. Negative sizes
            // are a GL error and are held at 0, which hides the batch.
            glScissor(static_cast<GLint>(std::floor(b.clip->x + shake.x)),
                      static_cast<GLint>(std::floor(b.clip->y + shake.y)),
                      static_cast<GLsizei>(std::ceil(std::max(0.0f, b.clip->w))),
                      static_cast<GLsizei>(std::ceil(std::max(0.0f, b.clip->h))));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        if (b.alphaOnly != alphaOnly) glUniform1i(g.u.alphaOnly, alphaOnly = b.alphaOnly);
        glBindTexture(GL_TEXTURE_2D, b.tex);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
        ++stats_.drawCalls;
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

void Renderer::dropUnused() {
    // Run-time pictures whose pixels are gone, or unseen for a while, give their memory back.
    for (auto it = runtime_.begin(); it != runtime_.end();) {
        // draw calls this every 120 frames, so an unused picture goes between 601 and 720 frames
        // after it was last shown. If it appears again later, textureFor uploads it anew.
        if (it->second.source.expired() || frame_ - it->second.frame > 600) {
            glDeleteTextures(1, &it->second.id);
            it = runtime_.erase(it);
        } else {
            ++it;
        }
    }
}

// Returns the picture with its top row first, or an empty one if either size is not positive. It
// reads the back buffer, so call it after draw and before the buffers are swapped, when the
// contents become undefined.
Pixels Renderer::readPixels(int width, int height) const {
    Pixels p;
    if (width <= 0 || height <= 0) return p;
    p.width = width;
    p.height = height;
    std::vector<unsigned char> raw(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    p.rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(width) * 4;
    // In a picture 3 rows high, row 0 of the result comes from row 2 of the raw data.
    for (int y = 0; y < height; ++y)  // OpenGL's rows start at the bottom
        std::memcpy(&p.rgba[static_cast<size_t>(y) * row], &raw[static_cast<size_t>(height - 1 - y) * row],
                    row);
    for (size_t i = 3; i < p.rgba.size(); i += 4)
        p.rgba[i] = 255;  // the window is opaque whatever the UI blended into alpha
    return p;
}

// Blocks until the GPU has carried out every command given so far.
void Renderer::finish() const {
    glFinish();
}

}  // namespace shell::desk
