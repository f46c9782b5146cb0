// Where the scene is drawn before it reaches the window: the sun's shadow map,
// and the multisampled or smoothed frame the scene pass draws into.
#include <epoxy/gl.h>

#include <algorithm>
#include <string>

#include "platform/base/log.h"
#include "shell/desktop/gl_util.h"
#include "shell/desktop/renderer.h"

namespace shell::desk {

namespace {

// Corners arrive in clip coordinates and become texture coordinates: -1 maps to 0 and 1 maps to 1.
// The corner at 3 maps to 2 and lies outside the view, so the visible part still runs from 0 to 1.
const char* kScreenVertex = R"(
layout(location = 0) in vec2 aPos;
out vec2 vUv;
void main() {
    vUv = aPos * 0.5 + 0.5;
    gl_Position = vec4(aPos, 0.0, 1.0);
}
)";

// Edges found by luma contrast and blended along them: a few taps a pixel,
// which a software rasteriser can afford where multisampling is missing.
const char* kFxaaFragment = R"(
in vec2 vUv;
uniform sampler2D uFrame;
uniform vec2 uTexel;
layout(location = 0) out vec4 fragColor;
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
    // The five taps every pixel takes are whole texels: fetched, not filtered.
    ivec2 at = ivec2(gl_FragCoord.xy);
    ivec2 last = textureSize(uFrame, 0) - 1;
    vec3 m = texelFetch(uFrame, at, 0).rgb;
    vec3 nw = texelFetch(uFrame, clamp(at + ivec2(-1, -1), ivec2(0), last), 0).rgb;
    vec3 ne = texelFetch(uFrame, clamp(at + ivec2(1, -1), ivec2(0), last), 0).rgb;
    vec3 sw = texelFetch(uFrame, clamp(at + ivec2(-1, 1), ivec2(0), last), 0).rgb;
    vec3 se = texelFetch(uFrame, clamp(at + ivec2(1, 1), ivec2(0), last), 0).rgb;
    float lm = luma(m), lnw = luma(nw), lne = luma(ne), lsw = luma(sw), lse = luma(se);
    float lo = min(lm, min(min(lnw, lne), min(lsw, lse)));
    float hi = max(lm, max(max(lnw, lne), max(lsw, lse)));
    if (hi - lo < max(0.05, hi * 0.125)) {
        fragColor = vec4(m, 1.0);
        return;
    }
    vec2 dir = vec2(-((lnw + lne) - (lsw + lse)), (lnw + lsw) - (lne + lse));
    float reduce = max((lnw + lne + lsw + lse) * 0.03125, 1.0 / 128.0);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * scale, vec2(-8.0), vec2(8.0)) * uTexel;
    vec3 a = 0.5 * (texture(uFrame, vUv + dir * (1.0 / 3.0 - 0.5)).rgb +
                    texture(uFrame, vUv + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 b = a * 0.5 + 0.25 * (texture(uFrame, vUv - dir * 0.5).rgb + texture(uFrame, vUv + dir * 0.5).rgb);
    float lb = luma(b);
    fragColor = vec4((lb < lo || lb > hi) ? a : b, 1.0);
}
)";

constexpr int kSamples = 4;

}  // namespace

// Owns the GL objects of the shadow map, the scene's frame and the smoothing program. A zero name
// means not made yet. The context must be current whenever these are built, dropped or destroyed.
struct Renderer::Targets {
    GLuint shadowFbo = 0, shadowTex = 0;
    // Side of the square map in texels. Zero never equals a wanted size, which is at least 256, so
    // the first call builds the map.
    int shadowSize = 0;
    // The multisampled scene, resolved into `frame`; or, for FXAA, `frame` itself.
    GLuint msFbo = 0, msColor = 0, msDepth = 0;
    GLuint frameFbo = 0, frameTex = 0, frameDepth = 0;
    // The size last asked for, kept even when no frame could be made, so a failure is not retried
    // on each frame.
    int width = 0, height = 0;
    Antialias mode = Antialias::Off;
    bool multisampleFailed = false;
    int software = -1;  // the context rasterises on the CPU; -1: not asked yet
    GLuint fxaa = 0;
    GLint fxaaFrame = -1, fxaaTexel = -1;
    GLuint quadVao = 0, quadVbo = 0;
    // Set when the program does not link or its frame cannot be built; from then on beginScene
    // draws unsmoothed wherever it would have chosen FXAA.
    bool fxaaFailed = false;

    // Deleting name 0 does nothing, so this also works on a half-built frame. The names are zeroed
    // because GL may hand them out again, and a second call would then delete another object. The
    // shadow map and the FXAA program survive, since neither depends on the window's size.
    void dropFrame() {
        GLuint fbos[] = {msFbo, frameFbo};
        glDeleteFramebuffers(2, fbos);
        GLuint rbs[] = {msColor, msDepth, frameDepth};
        glDeleteRenderbuffers(3, rbs);
        glDeleteTextures(1, &frameTex);
        msFbo = msColor = msDepth = frameFbo = frameTex = frameDepth = 0;
        width = height = 0;
    }
    ~Targets() {
        dropFrame();
        glDeleteFramebuffers(1, &shadowFbo);
        glDeleteTextures(1, &shadowTex);
        if (fxaa) glDeleteProgram(fxaa);
        glDeleteVertexArrays(1, &quadVao);
        glDeleteBuffers(1, &quadVbo);
    }

    // A single-sampled frame the scene is resolved into (and that FXAA reads).
    bool makeFrame(int w, int h, bool withDepth) {
        // Overwrites the names without deleting the old objects, so dropFrame must have run first.
        glGenTextures(1, &frameTex);
        glBindTexture(GL_TEXTURE_2D, frameTex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter expects mipmaps, which this texture lacks; without this
        // line it could not be sampled. Linear also lets FXAA read between texels.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenFramebuffers(1, &frameFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, frameFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frameTex, 0);
        if (withDepth) {
            glGenRenderbuffers(1, &frameDepth);
            glBindRenderbuffer(GL_RENDERBUFFER, frameDepth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, frameDepth);
        }
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    bool makeMultisampled(int w, int h) {
        GLint most = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &most);
        if (most < kSamples) return false;
        glGenRenderbuffers(1, &msColor);
        glBindRenderbuffer(GL_RENDERBUFFER, msColor);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, kSamples, GL_RGBA8, w, h);
        glGenRenderbuffers(1, &msDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, msDepth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, kSamples, GL_DEPTH_COMPONENT24, w, h);
        glGenFramebuffers(1, &msFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, msFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msDepth);
        // Storage that ran out of memory shows up as a GL error, which the completeness check
        // alone may not reveal.
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
               glGetError() == GL_NO_ERROR;
    }

    // Links the program and builds its triangle once. Both outcomes are remembered, so a failing
    // shader is compiled and logged a single time.
    bool prepareFxaa() {
        if (fxaa || fxaaFailed) return fxaa != 0;
        std::string error;
        fxaa = linkProgram(kScreenVertex, kFxaaFragment, "smoothing ", error);
        if (!fxaa) {
            eng::logError("desktop: ", error);
            fxaaFailed = true;
            return false;
        }
        fxaaFrame = glGetUniformLocation(fxaa, "uFrame");
        fxaaTexel = glGetUniformLocation(fxaa, "uTexel");
        // One triangle larger than the screen: clipped to -1..1 it covers each pixel once, without
        // the diagonal seam two triangles would have.
        const float tri[] = {-1, -1, 3, -1, -1, 3};
        glGenVertexArrays(1, &quadVao);
        glGenBuffers(1, &quadVbo);
        glBindVertexArray(quadVao);
        glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof tri, tri, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindVertexArray(0);
        return true;
    }
};

void Renderer::DropTargets::operator()(Targets* t) const {
    delete t;
}

unsigned Renderer::shadowTexture() const {
    return targets_ ? targets_->shadowTex : 0;
}

// Renders the casters' depth from the sun and returns the matrix for looking it up. Framebuffer 0
// is bound on return, but the viewport is not put back from the map's size, so the scene must set
// its own.
eng::Mat4 Renderer::drawShadowMap(const DrawList& list, float aspect) {
    if (!targets_) targets_.reset(new Targets);
    Targets& t = *targets_;
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    // A wanted size of 100 becomes 256, and 8192 becomes 4096 where the driver allows no more.
    const int size = std::clamp(settings_.shadowSize, 256, std::max(256, static_cast<int>(most)));
    if (t.shadowSize != size) {
        glDeleteFramebuffers(1, &t.shadowFbo);
        glDeleteTextures(1, &t.shadowTex);
        glGenTextures(1, &t.shadowTex);
        glBindTexture(GL_TEXTURE_2D, t.shadowTex);
        // Sixteen bits hold the few hundred metres the map spans to millimetres, and halve what
        // a software rasteriser writes.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_SHORT, nullptr);
        // Compared as it is read, four texels blended: soft edges for one tap.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Reading now yields the result of a comparison rather than a depth: with LEQUAL a
        // reference of 0.40 against a stored 0.42 counts as lit, 0.45 as shadowed.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &t.shadowFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, t.shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t.shadowTex, 0);
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        t.shadowSize = size;
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            eng::logWarning("desktop: no shadow map on this context; the scene is drawn without shadows");
            // Turned off in the settings themselves, so settings() reports it too; the caller gets
            // a default matrix.
            settings_.shadows = false;
            shadowOn_ = false;
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            return {};
        }
    }
    // Takes the clamped size, not the one in the settings, because the snapping to whole texels
    // has to match the real map.
    const eng::Mat4 lightViewProj =
        shadowViewProjection(list.view, aspect, list.light.direction, settings_.shadowDistance, size);
    glBindFramebuffer(GL_FRAMEBUFFER, t.shadowFbo);
    glViewport(0, 0, size, size);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Only the faces turned to the sun: half the triangles, and they are the ones whose depth counts.
    // The light's view does not mirror the world as the camera's does, so outward faces stay
    // counter-clockwise.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depth away from the sun, more on slopes, so a lit face does not shadow
    // itself through rounding. The constant part is 3 depth steps, about 3/65536 of the range at
    // 16 bits.
    glPolygonOffset(1.5f, 3.0f);
    // drawModels culls, sorts and uploads for the sun's view here, so the scene pass has to
    // prepare its instances again.
    if (!list.models.empty()) drawModels(list, lightViewProj, true);
    if (!list.meshes.empty()) drawMeshes(list, lightViewProj, MeshPass::Shadow);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Clip space to the map's texture coordinates and depth.
    eng::Mat4 toTexture = eng::Mat4::trs({0.5f, 0.5f, 0.5f}, {}, {0.5f, 0.5f, 0.5f});
    // Applied right to left: world to clip, then halved and shifted by a half, so -1 becomes 0 and
    // 1 becomes 1 on all three axes.
    return toTexture * lightViewProj;
}

void Renderer::beginScene(int width, int height) {
    if (!targets_) targets_.reset(new Targets);
    Targets& t = *targets_;
    if (t.software < 0) {
        const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const std::string name = r ? r : "";
        t.software = 0;
        for (const char* soft : {"llvmpipe", "softpipe", "swrast"})
            if (name.find(soft) != std::string::npos) t.software = 1;
    }
    // A software rasteriser pays for every sample: there the one smoothing pass is cheaper.
    const bool multisample =
        !settings_.forceFxaa && !t.multisampleFailed && (t.software == 0 || settings_.multisampleOnSoftware);
    Antialias want = Antialias::Off;
    if (!settings_.minimal && settings_.antialias)
        want = multisample ? Antialias::Multisample : Antialias::Fxaa;
    if (want == Antialias::Fxaa && t.fxaaFailed) want = Antialias::Off;
    if (want != t.mode || width != t.width || height != t.height) {
        t.dropFrame();
        t.mode = Antialias::Off;
        if (want == Antialias::Multisample) {
            // With multisampling the single-sampled frame needs no depth. A failure in either step
            // drops both and falls through to the FXAA branch in the same call.
            if (t.makeMultisampled(width, height) && t.makeFrame(width, height, false)) {
                t.mode = Antialias::Multisample;
            } else {
                eng::logInfo("desktop: no 4x multisampling here; edges are smoothed by FXAA");
                t.dropFrame();
                t.multisampleFailed = true;
                want = Antialias::Fxaa;
            }
        }
        if (want == Antialias::Fxaa) {
            // The scene is drawn right into this frame, so here it needs depth of its own. If this
            // fails too, the mode stays Off and the window is drawn to directly.
            if (t.prepareFxaa() && t.makeFrame(width, height, true)) {
                t.mode = Antialias::Fxaa;
            } else {
                t.dropFrame();
                t.fxaaFailed = true;
            }
        }
        t.width = width;
        t.height = height;
        // Errors left by failed attempts are drained, so that later glGetError checks do not blame
        // the wrong call.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    antialias_ = t.mode;
    glBindFramebuffer(GL_FRAMEBUFFER, t.mode == Antialias::Multisample ? t.msFbo
                                      : t.mode == Antialias::Fxaa      ? t.frameFbo
                                                                       : 0);
}

void Renderer::endScene(int width, int height) {
    // Valid only after beginScene, which creates the targets and sets the mode this relies on.
    // With Off the scene is already in the window.
    Targets& t = *targets_;
    if (t.mode == Antialias::Multisample) {
        // Resolved into a plain frame first: OpenGL ES resolves only between identical formats,
        // and the window's may lack alpha.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, t.msFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.frameFbo);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, t.frameFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else if (t.mode == Antialias::Fxaa) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glUseProgram(t.fxaa);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, t.frameTex);
        glUniform1i(t.fxaaFrame, 0);
        // One texel in texture coordinates. The shader limits its blend direction to 8 texels and
        // reads at most half of it each way, so at 1280 wide a tap moves by at most 4/1280 =
        // 0.003125.
        glUniform2f(t.fxaaTexel, 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
        glBindVertexArray(t.quadVao);
        // The viewport is whatever the scene pass left, and the shader's fetches by gl_FragCoord
        // count on it starting at 0, 0.
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        ++stats_.drawCalls;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace shell::desk
