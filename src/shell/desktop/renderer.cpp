/*
 * Turns a DrawList into one OpenGL frame: models, instanced shapes and billboards in 3D, then the
 * UI, then an overlay that ignores the shake. The 3D pass batches its items into instance buffers,
 * while the UI pass collects all its vertices first and then draws them in runs that share a
 * texture. Textures are cached by picture name, by pixel address and by glyph page, and the frame
 * counter tells when an address-keyed one has gone unseen too long. Everything here, the
 * destructor included, needs the GL context current. Each pass relies on the state the one before
 * it restores, above all depth writes and the scissor test.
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
uniform vec3 uEye;
out vec3 vNormal;
out vec4 vColor;
out float vDistance;
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 world = model * vec4(aPos, 1.0);
    mat3 m = mat3(model);
    // Inverse-transpose of rotation times scale, without a matrix inverse per vertex.
    vec3 s2 = vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2]));
    vNormal = m * (aNormal / max(s2, vec3(1e-8)));
    vColor = aColor;
    vDistance = length(world.xyz - uEye);
    gl_Position = uViewProj * world;
}
)";

// Corners run from -0.5 to 0.5, so the size is the full edge length of the square. Doubling them
// gives the fragment shader a range of -1 to 1, in which the disc inside the square has radius 1.
const char* kBillboardVertex = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aCentreSize;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec3 uEye;
out vec2 vCorner;
out vec4 vColor;
out float vDistance;
void main() {
    vec3 world = aCentreSize.xyz + (uRight * aCorner.x + uUp * aCorner.y) * aCentreSize.w;
    vCorner = aCorner * 2.0;
    vColor = aColor;
    vDistance = length(world - uEye);
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";

// Cuts a soft disc out of the square: alpha falls with the squared distance from the centre, so
// halfway out r2 is 0.25 and 75% of the alpha remains. A fog range whose end is not beyond its
// start turns fog off, which also avoids dividing by zero.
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

// Maps pixels with y counted from the bottom to clip space: on an 800 pixel wide screen x = 0
// becomes -1, 400 becomes 0 and 800 becomes 1. The offset is in pixels too.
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

// Glyph pages have a single red channel of coverage. In alpha-only mode that channel becomes the
// alpha of a white texel, so the vertex colour alone tints the text.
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

// Shape values index the arrays below and the draw groups directly, so a shape value must stay
// below this count.
constexpr int kShapeCount = 5;
constexpr int kInstanceFloats = 20;  // model matrix, colour
constexpr int kBillboardFloats = 8;  // centre, size, colour

}  // namespace

// GLSL wants #version ahead of everything else, so this text has to lead the source. The ES
// variant also sets a float precision, because ES fragment shaders have no default one.
const char* Renderer::shaderPrelude() {
    // The same bodies run on desktop OpenGL and on OpenGL ES 3.0 (phones).
    if (!epoxy_is_desktop_gl()) return "#version 300 es\nprecision highp float;\nprecision highp int;\n";
    return "#version 330 core\n";
}

// Owns the GL objects that init() creates. Names start at 0, which the glDelete calls ignore, so a
// half-finished init() can be torn down the same way as a full one.
struct Renderer::Gl {
    GLuint mesh = 0, billboard = 0, ui = 0;
    // init() fills these three structs by position, so the order of the fields must match the
    // order of its glGetUniformLocation lists.
    struct {
        GLint viewProj, eye, lightDir, lightColor, ambient, fogColor, fogRange;
    } m{};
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
        for (GLuint p : {mesh, billboard, ui})
            if (p) glDeleteProgram(p);
        glDeleteVertexArrays(kShapeCount, shapeVao.data());
        glDeleteBuffers(kShapeCount, shapeVbo.data());
        GLuint buffers[] = {instances, billboardQuad, billboardInstances, uiVbo};
        glDeleteBuffers(4, buffers);
        GLuint arrays[] = {billboardVao, uiVao};
        glDeleteVertexArrays(2, arrays);
        glDeleteTextures(1, &white);
    }
};

// Builds the inverse of the camera's placement: move the eye to the origin, then undo the
// rotation, for which the conjugate is enough as long as the quaternion has unit length. With no
// rotation and the eye at z = 5, a point at z = 8 comes to 3 and, after the flip of the third row,
// to -3, which is in front for OpenGL.
Mat4 viewMatrix(const View& v) {
    Mat4 inverseRotation = Mat4::trs(Vec3{}, v.rotation.conjugate(), Vec3::one());
    Mat4 translate = Mat4::trs(-v.eye, eng::Quat{}, Vec3::one());
    Mat4 r = inverseRotation * translate;
    // Our cameras look along +z; OpenGL's along -z.
    for (int c = 0; c < 4; ++c)
        r.at(2, c) = -r.at(2, c);
    return r;
}

// orthoSize is half the visible height: a size of 10 at an aspect of 1.5 shows -15..15 across and
// -10..10 up.
Mat4 projectionMatrix(const View& v, float aspect) {
    if (v.orthographic) {
        float h = v.orthoSize, w = h * aspect;
        return Mat4::orthographic(-w, w, -h, h, v.nearPlane, v.farPlane);
    }
    return Mat4::perspective(v.fovY, aspect, v.nearPlane, v.farPlane);
}

// The text engine comes first because the cache keeps working on it. On a failure the partly built
// renderer is destroyed on return and the caller gets null, with the reason left to the step that
// failed.
std::unique_ptr<Renderer> Renderer::create(ImageLoader loadImage, std::string& error) {
    std::unique_ptr<Renderer> r(new Renderer);
    r->loadImage_ = std::move(loadImage);
    r->text_ = TextEngine::open(error);
    if (!r->text_) return nullptr;
    r->textCache_ = std::make_unique<TextCache>(*r->text_);
    if (!r->init(error)) return nullptr;
    return r;
}

// Pictures that could not be loaded sit in images_ with id 0, which glDeleteTextures ignores, so
// they need no test here.
Renderer::~Renderer() {
    modelPass_.reset();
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
    // Each program is linked only if the one before it succeeded. That keeps the first failure's
    // message in `error` and lets the single test of g.ui stand for all three.
    g.mesh = linkProgram(kMeshVertex, kLitFragment, "", error);
    g.billboard = g.mesh ? linkProgram(kBillboardVertex, kBillboardFragment, "", error) : 0;
    g.ui = g.billboard ? linkProgram(kUiVertex, kUiFragment, "", error) : 0;
    if (!g.ui) return false;
    auto loc = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
    g.m = {loc(g.mesh, "uViewProj"),   loc(g.mesh, "uEye"),     loc(g.mesh, "uLightDir"),
           loc(g.mesh, "uLightColor"), loc(g.mesh, "uAmbient"), loc(g.mesh, "uFogColor"),
           loc(g.mesh, "uFogRange")};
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
        // Attributes 2 to 5 are the columns of the model matrix and 6 is the colour; the divisor
        // of 1 advances them once per instance instead of once per vertex. Their pointers are set
        // in drawScene(), since each group starts at a different place in the buffer.
        for (GLuint a = 2; a <= 6; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
    }

    // Two triangles that form a unit square around the origin.
    const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
    glGenVertexArrays(1, &g.billboardVao);
    glGenBuffers(1, &g.billboardQuad);
    glGenBuffers(1, &g.billboardInstances);
    glBindVertexArray(g.billboardVao);
    glBindBuffer(GL_ARRAY_BUFFER, g.billboardQuad);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    // Billboard data starts at offset 0 in each frame, so these pointers can be set once. Later
    // glBufferData calls replace the contents but keep the buffer name that the vertex array
    // refers to.
    glBindBuffer(GL_ARRAY_BUFFER, g.billboardInstances);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, kBillboardFloats * sizeof(float), nullptr);
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, kBillboardFloats * sizeof(float),
                          bufferOffset(4 * sizeof(float)));
    glVertexAttribDivisor(2, 1);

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

    // Untextured quads and minimaps bind this one white texel, so they go through the same shader
    // as pictures: white times the vertex colour is the vertex colour.
    const unsigned char white[4] = {255, 255, 255, 255};
    glGenTextures(1, &g.white);
    glBindTexture(GL_TEXTURE_2D, g.white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter expects mipmaps, and without them the texture would be
    // incomplete and not sample as white.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // OpenGL keeps an error flag until it is read, so one check at the end covers the calls above.
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = eng::cat("OpenGL error ", e, " while setting up the renderer");
        return false;
    }
    return true;
}

// The frame number advances even when the window has no size, so texture ages keep counting while
// nothing is drawn. The statistics are reset here and then added up over the scene and both UI
// passes.
void Renderer::draw(const DrawList& list, int width, int height) {
    ++frame_;
    stats_ = {};
    if (width <= 0 || height <= 0) return;
    glViewport(0, 0, width, height);
    const eng::Color& sky = list.light.sky;
    glClearColor(sky.r, sky.g, sky.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawScene(list, width, height);
    drawUi(list.ui, list.minimaps, width, height, list.shake);
    drawUi(list.overlay, {}, width, height, {});
    // Both UI passes lay out text through this cache, so its frame ends only after the second.
    textCache_->endFrame();
    if (frame_ % 120 == 0) dropUnused();
}

void Renderer::drawScene(const DrawList& list, int width, int height) {
    Gl& g = *gl_;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    Mat4 proj = projectionMatrix(list.view, aspect);
    // Converts the shake from pixels to clip units, which span 2 across the window: 8 pixels of
    // 800 give 0.02. Applied after the projection, it shifts near and far things alike, by the
    // same number of pixels as the UI's offset.
    if (list.shake.x != 0 || list.shake.y != 0) {
        Mat4 nudge = Mat4::trs(
            {2 * list.shake.x / static_cast<float>(width), 2 * list.shake.y / static_cast<float>(height), 0},
            eng::Quat{}, Vec3::one());
        proj = nudge * proj;
    }
    const Mat4 viewProj = proj * viewMatrix(list.view);
    const Lighting& L = list.light;
    const Vec3 lightDir = L.direction.normalized();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The view flips z (our cameras look along +z), so outward faces arrive clockwise.
    glFrontFace(GL_CW);

    // Models first: buildings hide most of the ground, and a software
    // rasteriser skips the hidden pixels of what comes after.
    if (!list.models.empty()) drawModels(list, viewProj);

    if (!list.meshes.empty()) {
        // Counting sort by shape, opaque before see-through, into one instance buffer.
        std::array<size_t, kShapeCount * 2> counts{}, starts{};
        // Opaque shapes take groups 0 to 4 and see-through ones 5 to 9: shape 2 with alpha 0.5
        // lands in group 7.
        auto group = [](const MeshItem& m) {
            return static_cast<size_t>(m.shape) + (m.color.a < 1 ? kShapeCount : 0);
        };
        for (const MeshItem& m : list.meshes)
            ++counts[group(m)];
        // Running totals give the first instance of each group: counts of 3, 0 and 2 make starts
        // of 0, 3 and 3, with the next group at 5.
        size_t run = 0;
        for (size_t i = 0; i < counts.size(); ++i) {
            starts[i] = run;
            run += counts[i];
        }
        instanceData_.resize(list.meshes.size() * kInstanceFloats);
        std::array<size_t, kShapeCount* 2> fill = starts;
        // Near to far: software rasterisers skip the hidden pixels of what comes later.
        const Vec3 eye = list.view.eye;
        order_.resize(list.meshes.size());
        for (size_t i = 0; i < list.meshes.size(); ++i) {
            // The matrix is stored by columns, so elements 12 to 14 are the position.
            const float* t = &list.meshes[i].model.m[12];
            Vec3 d{t[0] - eye.x, t[1] - eye.y, t[2] - eye.z};
            // Squared distance sorts the same as distance and saves the root. Equal distances fall
            // back to the index, which keeps the order the same from frame to frame.
            order_[i] = {d.lengthSquared(), static_cast<uint32_t>(i)};
        }
        std::sort(order_.begin(), order_.end());
        // Appends to the item's own group and advances only `fill`; `starts` must stay as it is
        // for the draw loop. Items keep the order of the calls within their group, so the distance
        // sorting survives the grouping.
        auto put = [&](const MeshItem& m) {
            float* dst = &instanceData_[fill[group(m)]++ * kInstanceFloats];
            std::memcpy(dst, m.model.m, 16 * sizeof(float));
            dst[16] = m.color.r;
            dst[17] = m.color.g;
            dst[18] = m.color.b;
            dst[19] = m.color.a;
        };
        for (auto it = order_.begin(); it != order_.end(); ++it)
            if (list.meshes[it->second].color.a >= 1) put(list.meshes[it->second]);
        // See-through ones far to near, so each blends over what is behind it.
        for (auto it = order_.rbegin(); it != order_.rend(); ++it)
            if (list.meshes[it->second].color.a < 1) put(list.meshes[it->second]);
        glBindBuffer(GL_ARRAY_BUFFER, g.instances);
        // Replacing the whole store lets the driver hand out fresh memory instead of waiting for
        // earlier draws that still read the old contents.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceData_.size() * sizeof(float)),
                     instanceData_.data(), GL_STREAM_DRAW);

        glUseProgram(g.mesh);
        glUniformMatrix4fv(g.m.viewProj, 1, GL_FALSE, viewProj.m);
        uniform3(g.m.eye, list.view.eye);
        uniform3(g.m.lightDir, lightDir);
        uniform3(g.m.lightColor, L.color);
        uniform3(g.m.ambient, L.ambient);
        uniform3(g.m.fogColor, L.fogColor);
        glUniform2f(g.m.fogRange, L.fogStart, L.fogEnd);
        for (size_t grp = 0; grp < counts.size(); ++grp) {
            if (counts[grp] == 0) continue;
            const size_t shape = grp % kShapeCount;
            if (grp == kShapeCount) {  // the see-through ones blend over what is drawn
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                glDepthMask(GL_FALSE);
            }
            glBindVertexArray(g.shapeVao[shape]);
            glBindBuffer(GL_ARRAY_BUFFER, g.instances);
            // These GL versions have no draw call that starts at a later instance, so the pointers
            // are moved to the group's first one instead: a start of 3 gives 3 * 20 * 4 = 240
            // bytes. glVertexAttribPointer records the buffer bound at that moment, hence the
            // binding just above.
            const size_t base = starts[grp] * kInstanceFloats * sizeof(float);
            const GLsizei stride = kInstanceFloats * sizeof(float);
            for (GLuint col = 0; col < 4; ++col)
                glVertexAttribPointer(2 + col, 4, GL_FLOAT, GL_FALSE, stride,
                                      bufferOffset(base + col * 4 * sizeof(float)));
            glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, stride, bufferOffset(base + 16 * sizeof(float)));
            glDrawArraysInstanced(GL_TRIANGLES, 0, g.shapeCount[shape], static_cast<GLsizei>(counts[grp]));
            ++stats_.drawCalls;
        }
        stats_.meshes = static_cast<int>(list.meshes.size());
        glDepthMask(GL_TRUE);
    }

    if (!list.billboards.empty()) {
        instanceData_.resize(list.billboards.size() * kBillboardFloats);
        float* dst = instanceData_.data();
        for (const Billboard& b : list.billboards) {
            // The order has to match the attribute pointers from init(): four floats of centre and
            // size, then four of colour.
            const float v[kBillboardFloats] = {b.position.x, b.position.y, b.position.z, b.size,
                                               b.color.r,    b.color.g,    b.color.b,    b.color.a};
            std::memcpy(dst, v, sizeof v);
            dst += kBillboardFloats;
        }
        // The square's corners run counter-clockwise on screen, which counts as the back under the
        // GL_CW rule set above, so culling would remove the billboards.
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Billboards are still tested against the scene's depth but write none, so their soft
        // edges do not hide one another.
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
        // glClear obeys the depth mask too: left off, the next frame would keep this frame's depth
        // values.
        glDepthMask(GL_TRUE);
    }
    // The UI pass sets neither culling nor depth testing itself and counts on both being off, so
    // that its items cover each other purely in list order.
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
}

// Finds or uploads the texture for a quad, with run-time pixels taking precedence over a picture
// name. Null means there is nothing to sample, and drawUi() then falls back to the white texel and
// the quad's plain colour.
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
    auto valid = [](const Pixels& p) {
        return p.width > 0 && p.height > 0 && p.rgba.size() == static_cast<size_t>(p.width) * p.height * 4;
    };
    // The key is the address of the pixels, and a hit is not compared with their contents. A
    // picture that changes therefore needs a new Pixels object; writing into the old one would
    // leave the earlier upload on screen.
    if (q.pixels) {
        auto it = runtime_.find(q.pixels.get());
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
        // Marks the texture as seen, which is what dropUnused() measures age from.
        it->second.frame = frame_;
        return &it->second;
    }
    if (q.image.empty()) return nullptr;
    auto it = images_.find(q.image);
    // A failed load is stored as well, so the loader is asked once per name and not again in each
    // frame.
    if (it == images_.end()) {
        Texture t;  // a missing picture stays id 0 and draws as its plain colour
        std::shared_ptr<const Pixels> p = loadImage_ ? loadImage_(q.image) : nullptr;
        if (p && valid(*p)) upload(t, *p);
        it = images_.emplace(q.image, t).first;
    }
    return it->second.id ? &it->second : nullptr;
}

// Returns the texture of a glyph page, first creating textures until there is one for each atlas
// page. The whole page is uploaded again when its revision has moved on. A new texture counts as
// revision 0, so a page's contents arrive once its own revision differs from that. The page number
// must exist in the atlas.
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

// Works in two stages: walk the items in order, collecting vertices and batches, then upload once
// and draw the batches. As no draw happens during the walk, a glyph page that grows midway is
// complete by the time it is sampled.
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
    std::vector<Batch> batches;
    uiVerts_.clear();
    // Registers the vertices added since `from`. Only the latest batch may grow, and only if
    // texture, mode and clip agree, so items are never reordered: a run of letters from one page
    // becomes one draw call, while a picture between two texts splits them.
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
    // Adds the minimaps that belong underneath item `index`: one with `before` = 3 is drawn over
    // items 0 to 2 and under item 3. nextMap only moves forward, so the maps must come sorted by
    // `before`.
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
        // Skipped before layout, so invisible text costs neither cache space nor glyphs.
        if (text.text.empty() || text.color.a <= 0) continue;
        eng::Vec2 offset;
        const TextBlock& block = textCache_->layout(text, offset);
        stats_.glyphs += static_cast<int>(block.glyphs.size());
        for (const PlacedGlyph& pg : block.glyphs) {
            size_t from = uiVerts_.size();
            // Works on a copy, because the block belongs to the text cache and its positions still
            // lack this text's offset.
            PixelRect r = pg.rect;
            r.x += offset.x;
            r.y += offset.y;
            appendRect(uiVerts_, r, pg.u0, pg.v0, pg.u1, pg.v1, text.color);
            // The reference is the rectangle of the whole text and not the glyph's own, so all the
            // letters are warped against the same frame.
            if (item.corners) warpToCorners(uiVerts_, from, text.rect, *item.corners);
            emit(glyphPage(pg.page), 1, item.clip, from);
        }
    }
    // The largest size_t lets through the minimaps that are left, including those placed after the
    // last item.
    mapsBefore(static_cast<size_t>(-1));
    if (uiVerts_.empty()) return;
    stats_.uiTriangles += static_cast<int>(uiVerts_.size() / 3);

    glEnable(GL_BLEND);
    // Alpha gets its own factors so that it adds up as coverage: 0.5 drawn over an opaque 1 gives
    // 0.5 + 1 * 0.5 = 1. Using the colour factors for it would give 0.25 + 0.5 = 0.75.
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
    // Matches neither mode, so the first batch always sets the uniform, whatever an earlier pass
    // left in it.
    int alphaOnly = -1;
    for (const Batch& b : batches) {
        if (b.clip) {
            glEnable(GL_SCISSOR_TEST);
            // The scissor box is in window pixels and knows nothing of the shader's offset, so the
            // shake is added by hand to keep the clip with its contents. Negative sizes become 0,
            // since glScissor rejects them and would leave the previous box in force.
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
    // The scissor test also limits glClear, so leaving it on would clear only part of the next
    // frame.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

// Runs every 120 frames at the end of draw(), when no batch still refers to a texture. A picture
// last seen in frame 100 survives the check at 600, being 500 frames old, and goes at 720, being
// 620. If its pixels still exist and it is shown again, textureFor() uploads it anew.
void Renderer::dropUnused() {
    // Run-time pictures whose pixels are gone, or unseen for a while, give their memory back.
    for (auto it = runtime_.begin(); it != runtime_.end();) {
        if (it->second.source.expired() || frame_ - it->second.frame > 600) {
            glDeleteTextures(1, &it->second.id);
            it = runtime_.erase(it);
        } else {
            ++it;
        }
    }
}

// Reads the back buffer, so it belongs after draw() and before the buffers are swapped, which
// leaves the back buffer's contents undefined. A size of zero or less gives an empty picture.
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
    // Rows are copied in reverse to start from the top: with a height of 3, row 0 comes from raw
    // row 2.
    for (int y = 0; y < height; ++y)  // OpenGL's rows start at the bottom
        std::memcpy(&p.rgba[static_cast<size_t>(y) * row], &raw[static_cast<size_t>(height - 1 - y) * row],
                    row);
    for (size_t i = 3; i < p.rgba.size(); i += 4)
        p.rgba[i] = 255;  // the window is opaque whatever the UI blended into alpha
    return p;
}

// Blocks until the GPU has carried out every command issued so far, which a mere flush would not
// wait for.
void Renderer::finish() const {
    glFinish();
}

}  // namespace shell::desk
