/*
 * Turns two shader bodies into a linked GL program and holds the fragment body for lit, fogged
 * surfaces. linkProgram compiles each body through compileStage, then links; a failure at either
 * step frees what was made, fills the error text and gives 0.
 */
#include "shell/desktop/gl_util.h"

#include "platform/base/log.h"
#include "shell/desktop/renderer.h"

namespace shell::desk {

namespace {

GLuint compileStage(GLenum kind, const char* body, const char* what, std::string& error) {
    GLuint s = glCreateShader(kind);
    // The prelude is the first of the two strings because GLSL allows nothing but comments and
    // blanks before a version line.
    const char* parts[] = {Renderer::shaderPrelude(), body};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = eng::cat(what, "shader does not compile: ", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

// Fog grows linearly: with a range of 100 to 300, a distance of 200 gives an even mix. Alpha is
// left alone.
const char* const kLitFragment = R"(
in vec3 vNormal;
in vec4 vColor;
in float vDistance;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
layout(location = 0) out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    float diffuse = max(dot(n, -uLightDir), 0.0);
    vec3 lit = vColor.rgb * (uAmbient + uLightColor * diffuse);
    float fog = 0.0;
    if (uFogRange.y > uFogRange.x)
        fog = clamp((vDistance - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
    fragColor = vec4(mix(lit, uFogColor, fog), vColor.a);
}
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
    // Attached shaders are only marked for deletion here and live on until the program is deleted.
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
