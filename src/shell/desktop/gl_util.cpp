/*
 * Builds shader programs and holds the fragment bodies that they can be linked with. linkProgram
 * sends the vertex body and then the fragment body through compileStage, which puts the renderer's
 * prelude in front of each, and links the two results. A failure at any of these steps deletes the
 * GL objects made so far, puts the driver's log into the caller's string and comes back as 0.
 * After a success the program is the one object left for the caller to delete.
 */
#include "shell/desktop/gl_util.h"

#include "platform/base/log.h"
#include "shell/desktop/renderer.h"

namespace shell::desk {

namespace {

GLuint compileStage(GLenum kind, const char* body, const char* what, std::string& error) {
    GLuint s = glCreateShader(kind);
    const char* parts[] = {Renderer::shaderPrelude(), body};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Zeroed first, so the message ends cleanly even if the driver writes no log; a longer log
        // is cut at 2047 characters.
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = eng::cat(what, "shader does not compile: ", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

// Colours arrive linear (squared by the vertex stage, gamma 2: close to the
// screen's curve and far cheaper than pow on a software rasteriser).
const char* const kLitFragment = R"(
in vec3 vNormal;
in vec4 vColor;
in vec3 vWorld;
in vec4 vShadow;
uniform vec3 uEye;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uGround;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform int uShadowOn;
uniform highp sampler2DShadow uShadowMap;
layout(location = 0) out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    float facing = dot(n, -uLightDir);
    float sun = max(facing, 0.0);
    if (uShadowOn == 1 && sun > 0.0) {
        vec3 s = vShadow.xyz / vShadow.w;
        // Fading out towards the map's edge, so no line shows where the shadows end.
        vec2 edge = abs(s.xy * 2.0 - 1.0);
        float fade = smoothstep(0.75, 1.0, max(edge.x, edge.y));
        if (fade < 1.0 && s.z < 1.0)
            sun *= mix(texture(uShadowMap, vec3(s.xy, s.z - 0.0008 - 0.002 * (1.0 - facing))), 1.0, fade);
    }
    vec3 ambient = mix(uGround, uAmbient, n.y * 0.5 + 0.5);
    vec3 lit = vColor.rgb * (ambient + uLightColor * sun);
    // Distance per pixel: long road slabs span the whole fog range within one triangle.
    if (uFogRange.y > uFogRange.x)
        lit = mix(lit, uFogColor,
                  clamp((length(vWorld - uEye) - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0));
    fragColor = vec4(sqrt(lit), vColor.a);
}
)";

// The root is taken of the colour alone and the light multiplies it afterwards, whereas
// kLitFragment takes the root of the lit sum. For a colour of 0.25 under a total light of 0.5 this
// gives 0.5 * 0.5 = 0.25, the other sqrt(0.125), about 0.35.
const char* const kPlainFragment = R"(
in vec3 vNormal;
in vec4 vColor;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
layout(location = 0) out vec4 fragColor;
void main() {
    float diffuse = max(dot(normalize(vNormal), -uLightDir), 0.0);
    fragColor = vec4(sqrt(vColor.rgb) * (uAmbient + uLightColor * diffuse), vColor.a);
}
)";

const char* const kDepthFragment = R"(
void main() {}
)";

GLuint linkProgram(const char* vertex, const char* fragment, const char* what, std::string& error) {
    GLuint v = compileStage(GL_VERTEX_SHADER, vertex, what, error);
    if (!v) return 0;
    GLuint f = compileStage(GL_FRAGMENT_SHADER, fragment, what, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // An attached shader is only marked for deletion here and goes with the program, so later
    // paths have just `p` to clean up.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = eng::cat(what, "shaders do not link: ", log);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace shell::desk
