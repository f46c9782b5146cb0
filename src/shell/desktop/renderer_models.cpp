/*
 * Draws a frame's models as instanced meshes, for the sun's shadow map and for the scene. A solid
 * call to drawModels first runs prepareModels, which culls the list, sorts it into groups sharing
 * mesh and tint, and uploads one matrix per instance; each group then takes one draw per
 * primitive. The see-through call draws from those same groups, so it must follow the scene's
 * solid call with the same list and no shadow call between. Meshes reach the GPU when first drawn,
 * are cached by the model's address, and are dropped once the model has expired.
 */
#include "shell/desktop/renderer_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/base/log.h"
#include "shell/desktop/gl_util.h"

namespace shell::desk {

namespace {

// GLSL ES 3.00 as well: the joints are one uniform array inside the 256
// vertex uniform vectors every OpenGL ES 3.0 device has.
const char* kModelVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aJoints;
layout(location = 3) in vec4 aWeights;
layout(location = 4) in vec4 aModel0;
layout(location = 5) in vec4 aModel1;
layout(location = 6) in vec4 aModel2;
layout(location = 7) in vec4 aModel3;
layout(location = 8) in vec4 aShade;
uniform mat4 uViewProj;
uniform mat4 uShadowMatrix;
uniform vec3 uEye;
uniform int uSkinned;
uniform mat4 uJoints[48];
uniform vec4 uColor;
out vec3 vNormal;
out vec4 vColor;
out vec3 vWorld;
out vec4 vShadow;
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    if (uSkinned == 1)
        model = model * (aWeights.x * uJoints[int(aJoints.x)] + aWeights.y * uJoints[int(aJoints.y)] +
                         aWeights.z * uJoints[int(aJoints.z)] + aWeights.w * uJoints[int(aJoints.w)]);
    vec4 world = model * vec4(aPos, 1.0);
    mat3 m = mat3(model);
    vec3 s2 = vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2]));
    vNormal = m * (aNormal / max(s2, vec3(1e-8)));
    // Material colours and the baked shade are linear, as glTF has them.
    vColor = vec4(uColor.rgb * aShade.rgb, uColor.a * aShade.a);
    vWorld = world.xyz;
    vShadow = uShadowMatrix * world;
    gl_Position = uViewProj * world;
}
)";

// Must match the size of uJoints in the shader. 48 matrices take 192 of the 256 uniform vectors,
// which leaves 64 for the rest.
constexpr int kMaxJoints = 48;
constexpr size_t kVertexFloats = 18;  // position, normal, joints, weights, shade

// A material's colour is linear (glTF's base colour); a tint is written as seen on screen.
void setColor(GLint loc, eng::Color material, eng::Color tint) {
    // Squaring stands in for decoding gamma: a tint of 0.5 counts as 0.25 in linear light. Alpha
    // is coverage, not light, so it is left as it is.
    glUniform4f(loc, material.r * tint.r * tint.r, material.g * tint.g * tint.g, material.b * tint.b * tint.b,
                material.a * tint.a);
}

}  // namespace

// The order of the fragments is the index drawModels picks by: 0 lit, 1 plain, 2 depth only. On a
// failed link the half-filled pass is destroyed, taking the programs already linked with it.
std::unique_ptr<Renderer::ModelPass> Renderer::ModelPass::create(std::string& error) {
    auto p = std::make_unique<ModelPass>();
    const char* fragments[kPrograms] = {kLitFragment, kPlainFragment, kDepthFragment};
    for (size_t i = 0; i < kPrograms; ++i) {
        GLuint prog = linkProgram(kModelVertex, fragments[i], "model ", error);
        if (!prog) return nullptr;
        p->programs[i] = prog;
        auto loc = [&](const char* n) { return glGetUniformLocation(prog, n); };
        // A uniform the program lacks gets location -1, which glUniform ignores, so drawModels can
        // set the same list for every program. The order here has to follow the fields of
        // Uniforms.
        p->u[i] = {loc("uViewProj"),     loc("uEye"),      loc("uLightDir"),  loc("uLightColor"),
                   loc("uAmbient"),      loc("uGround"),   loc("uFogColor"),  loc("uFogRange"),
                   loc("uShadowMatrix"), loc("uShadowOn"), loc("uShadowMap"), loc("uSkinned"),
                   loc("uJoints[0]"),    loc("uColor")};
    }
    glGenBuffers(1, &p->instances);
    return p;
}

Renderer::ModelPass::Model& Renderer::ModelPass::upload(const std::shared_ptr<const eng::ModelData>& m) {
    auto it = models.find(m.get());
    if (it != models.end()) {
        // An expired source means the old model was freed and a new one now sits at its address;
        // without this check the new model would be drawn with the old meshes.
        if (!it->second.source.expired()) return it->second;
        release(it->second);  // same address, another model
        models.erase(it);
    }
    Model out;
    // Held weakly, so the cache does not keep a model alive.
    out.source = m;
    std::vector<float> verts;
    for (const eng::ModelMesh& mesh : m->meshes) {
        std::vector<Primitive> prims;
        for (const eng::ModelPrimitive& p : mesh.primitives) {
            Primitive g;
            g.color =
                p.material >= 0 ? m->materials[static_cast<size_t>(p.material)].baseColor : eng::Color{};
            g.skinned = !p.joints.empty();
            verts.assign(p.positions.size() * kVertexFloats, 0);
            for (size_t i = 0; i < p.positions.size(); ++i) {
                float* v = &verts[i * kVertexFloats];
                v[0] = p.positions[i].x, v[1] = p.positions[i].y, v[2] = p.positions[i].z;
                v[3] = p.normals[i].x, v[4] = p.normals[i].y, v[5] = p.normals[i].z;
                const eng::Color shade = i < p.colors.size() ? p.colors[i] : eng::Color{1, 1, 1, 1};
                v[14] = shade.r, v[15] = shade.g, v[16] = shade.b, v[17] = shade.a;
                // Unskinned vertices get joint 0 with full weight, because a posed draw may
                // include them: with uSkinned on they then move rigidly with the first joint
                // instead of collapsing to nothing.
                for (size_t k = 0; k < 4; ++k) {
                    v[6 + k] = g.skinned ? static_cast<float>(p.joints[i][k]) : 0;
                    v[10 + k] = g.skinned ? p.weights[i][k] : (k == 0 ? 1.0f : 0.0f);
                }
            }
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ibo);
            glBindVertexArray(g.vao);
            glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(float)), verts.data(),
                         GL_STATIC_DRAW);
            const GLsizei stride = kVertexFloats * sizeof(float);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, bufferOffset(0));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, bufferOffset(3 * sizeof(float)));
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, bufferOffset(6 * sizeof(float)));
            glEnableVertexAttribArray(3);
            glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, bufferOffset(10 * sizeof(float)));
            // Location 8, because 4 to 7 hold the columns of the instance matrix.
            glEnableVertexAttribArray(8);
            glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, stride, bufferOffset(14 * sizeof(float)));
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(p.indices.size() * sizeof(uint32_t)), p.indices.data(),
                         GL_STATIC_DRAW);
            glBindBuffer(GL_ARRAY_BUFFER, instances);
            // These advance once per instance. Their pointers are left to drawGroup, as the offset
            // into the shared buffer differs from group to group.
            for (GLuint a = 4; a <= 7; ++a) {
                glEnableVertexAttribArray(a);
                glVertexAttribDivisor(a, 1);
            }
            glBindVertexArray(0);
            g.count = static_cast<GLsizei>(p.indices.size());
            g.triangles = static_cast<long long>(p.indices.size() / 3);
            prims.push_back(g);
        }
        // Pushed even when it has no primitives, so that a draw's mesh index still finds the right
        // entry.
        out.meshes.push_back(std::move(prims));
    }
    return models.emplace(m.get(), std::move(out)).first->second;
}

// Frees the GL objects but leaves the map entry to the caller. The meshes are cleared so that a
// second call deletes nothing twice.
void Renderer::ModelPass::release(Model& m) {
    for (auto& mesh : m.meshes)
        for (auto& p : mesh) {
            glDeleteVertexArrays(1, &p.vao);
            glDeleteBuffers(1, &p.vbo);
            glDeleteBuffers(1, &p.ibo);
        }
    m.meshes.clear();
}

Renderer::ModelPass::~ModelPass() {
    for (auto& [key, m] : models)
        release(m);
    if (instances) glDeleteBuffers(1, &instances);
    for (GLuint prog : programs)
        if (prog) glDeleteProgram(prog);
}

void Renderer::prepareModels(const DrawList& list, const eng::Mat4& viewProj, bool depthOnly) {
    ModelPass& p = *modelPass_;
    // Static meshes outside the view are left out before the GPU sees them:
    // software rasterisers shade every vertex they are given.
    const auto planes = frustumPlanes(viewProj);
    const bool cull = !settings_.minimal;
    p.visible.clear();
    for (uint32_t i = 0; i < list.models.size(); ++i) {
        const ModelDraw& d = list.models[i];
        // Skinned draws are never culled, as these fixed bounds do not follow the pose. A negative
        // mesh index turns into a huge size_t and fails the range test.
        if (cull && d.jointsStart < 0 && d.model && static_cast<size_t>(d.mesh) < d.model->meshes.size()) {
            eng::Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
            for (const auto& pr : d.model->meshes[static_cast<size_t>(d.mesh)].primitives) {
                lo = {std::min(lo.x, pr.boundsMin.x), std::min(lo.y, pr.boundsMin.y),
                      std::min(lo.z, pr.boundsMin.z)};
                hi = {std::max(hi.x, pr.boundsMax.x), std::max(hi.y, pr.boundsMax.y),
                      std::max(hi.z, pr.boundsMax.z)};
            }
            // The box becomes a sphere scaled by the longest axis of the world matrix, so uneven
            // scaling cannot push a corner out of it. A 2 by 2 by 2 box at scale 2 has half its
            // 3.46 diagonal times 2, a radius of 3.46.
            const eng::Vec3 c = d.world.transformPoint((lo + hi) * 0.5f);
            float scale = 0;
            for (int col = 0; col < 3; ++col)
                scale = std::max(
                    scale, eng::Vec3{d.world.at(0, col), d.world.at(1, col), d.world.at(2, col)}.length());
            if (!sphereInside(planes, c, (hi - lo).length() * 0.5f * scale)) {
                // Counted in the scene pass alone, or a model could appear twice in the
                // statistics.
                if (!depthOnly) ++stats_.culled;
                continue;
            }
        }
        // See-through parts cast no shadow.
        if (depthOnly && d.tint.a < 1) continue;
        // Flat on the ground (crossings, pads): takes shadows, casts none worth filling the map for.
        if (depthOnly && d.jointsStart < 0 && d.model &&
            static_cast<size_t>(d.mesh) < d.model->meshes.size()) {
            float low = 1e30f, high = -1e30f;
            for (const auto& pr : d.model->meshes[static_cast<size_t>(d.mesh)].primitives) {
                low = std::min(low, pr.boundsMin.y);
                high = std::max(high, pr.boundsMax.y);
            }
            // Height in world units for an upright model: 0.1 tall at scale 2 is 0.2 and is left
            // out, while 0.2 tall gives 0.4 and casts.
            if ((high - low) * std::fabs(d.world.at(1, 1)) < 0.3f) continue;
        }
        p.visible.push_back(i);
    }
    // Static meshes grouped by model and mesh, so each group is one instanced
    // draw per material; skinned ones are drawn one by one. Groups go near to
    // far, and so do the instances inside one.
    auto key = [&](uint32_t i) {
        // The tint is in the key because it is a uniform taken from the group's first draw. A
        // skinned draw carries its own index, since its joints are uniforms too, so it never
        // shares a group.
        const ModelDraw& d = list.models[i];
        return std::make_tuple(d.jointsStart >= 0 ? static_cast<int>(i) : -1, d.model.get(), d.mesh, d.tint.r,
                               d.tint.g, d.tint.b, d.tint.a);
    };
    const eng::Vec3 eye = list.view.eye;
    p.distance.resize(list.models.size());
    for (size_t i = 0; i < list.models.size(); ++i) {
        const float* t = &list.models[i].world.m[12];
        const ModelDraw& d = list.models[i];
        // A skinned draw is placed by its joints, not its world matrix, so its first joint gives
        // the position. Elements 12 to 14 are the translation.
        const eng::Vec3 at = d.jointsStart >= 0 && d.jointsStart < static_cast<int>(list.joints.size())
                                 ? eng::Vec3{list.joints[static_cast<size_t>(d.jointsStart)].m[12],
                                             list.joints[static_cast<size_t>(d.jointsStart)].m[13],
                                             list.joints[static_cast<size_t>(d.jointsStart)].m[14]}
                                 : eng::Vec3{t[0], t[1], t[2]};
        p.distance[i] = (at - eye).lengthSquared();
    }
    p.order = p.visible;
    std::sort(p.order.begin(), p.order.end(), [&](uint32_t a, uint32_t b) {
        auto ka = key(a), kb = key(b);
        return ka != kb ? ka < kb : p.distance[a] < p.distance[b];
    });
    p.groups.clear();
    // Each run of equal keys becomes one group with an exclusive end: keys A A B give 0 to 2 and 2
    // to 3.
    for (size_t k = 0; k < p.order.size();) {
        size_t end = k + 1;
        while (end < p.order.size() && key(p.order[end]) == key(p.order[k]))
            ++end;
        p.groups.push_back({k, end, p.distance[p.order[k]]});
        k = end;
    }
    // Only the groups move; p.order stays put, so each start still points at its matrices in the
    // buffer. Near first lets the depth test reject hidden pixels early.
    std::sort(p.groups.begin(), p.groups.end(),
              [](const ModelPass::Group& a, const ModelPass::Group& b) { return a.nearest < b.nearest; });
    p.instanceData.resize(p.order.size() * 16);
    for (size_t k = 0; k < p.order.size(); ++k) {
        const ModelDraw& d = list.models[p.order[k]];
        static const eng::Mat4 identity;
        // Skinned instances get the identity because their joint matrices already carry the
        // placement; the shader multiplies the two.
        std::memcpy(&p.instanceData[k * 16], d.jointsStart >= 0 ? identity.m : d.world.m, sizeof identity.m);
    }
    glBindBuffer(GL_ARRAY_BUFFER, p.instances);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(p.instanceData.size() * sizeof(float)),
                 p.instanceData.data(), GL_STREAM_DRAW);
}

void Renderer::drawModels(const DrawList& list, const eng::Mat4& viewProj, bool depthOnly,
                          bool seeThroughOnly) {
    if (!modelPass_) {
        std::string error;
        modelPass_ = ModelPass::create(error);
        if (!modelPass_) {
            static bool told = false;
            if (!told) eng::logError("desktop: models are not drawn: ", error);
            told = true;
            return;
        }
    }
    ModelPass& p = *modelPass_;
    // The see-through pass draws what the solid pass just sorted and uploaded.
    if (!seeThroughOnly) prepareModels(list, viewProj, depthOnly);
    const Lighting& L = list.light;
    const eng::Vec3 dir = L.direction.normalized();
    const size_t which = depthOnly ? 2 : settings_.minimal ? 1 : 0;
    const ModelPass::Uniforms& u = p.u[which];
    glUseProgram(p.programs[which]);
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, viewProj.m);
    glUniform3f(u.eye, list.view.eye.x, list.view.eye.y, list.view.eye.z);
    glUniform3f(u.lightDir, dir.x, dir.y, dir.z);
    glUniform3f(u.lightColor, L.color.r, L.color.g, L.color.b);
    glUniform3f(u.ambient, L.ambient.r, L.ambient.g, L.ambient.b);
    glUniform3f(u.ground, L.ground.r, L.ground.g, L.ground.b);
    glUniform3f(u.fogColor, L.fogColor.r * L.fogColor.r, L.fogColor.g * L.fogColor.g,
                L.fogColor.b * L.fogColor.b);  // mixed in linear terms
    glUniform2f(u.fogRange, L.fogStart, L.fogEnd);
    glUniformMatrix4fv(u.shadowMatrix, 1, GL_FALSE, shadowMatrix_.m);
    glUniform1i(u.shadowOn, shadowOn_ ? 1 : 0);
    glUniform1i(u.shadowMap, kShadowUnit);

    // See-through parts (a car's glass) go after everything solid, far to near and without
    // writing depth, so what stands behind them (the driver in the seat) still shows. The shadow
    // map leaves them out.
    auto drawGroup = [&](const ModelPass::Group& grp, bool seeThrough) {
        const size_t k = grp.start, end = grp.end;
        const ModelDraw& d = list.models[p.order[k]];
        ModelPass::Model& gm = p.upload(d.model);
        // A pose counts only if it has 1 to 48 joints that end within list.joints: a start of 40
        // with 20 joints needs at least 60 entries.
        const bool skinned = d.jointsStart >= 0 && d.jointCount > 0 && d.jointCount <= kMaxJoints &&
                             static_cast<size_t>(d.jointsStart + d.jointCount) <= list.joints.size();
        if (static_cast<size_t>(d.mesh) >= gm.meshes.size()) return;
        bool uniformsSet = false;
        for (const ModelPass::Primitive& prim : gm.meshes[static_cast<size_t>(d.mesh)]) {
            if (prim.skinned != skinned && prim.skinned) continue;  // a skinned mesh without its pose
            // Decided per primitive, so one car can have a solid body and glass: glass of alpha
            // 0.4 under a tint of 1 waits for the see-through call.
            const bool blend = prim.color.a * d.tint.a < 1;
            if (blend != seeThrough) continue;
            if (!uniformsSet) {
                glUniform1i(u.skinned, skinned ? 1 : 0);
                if (skinned)
                    glUniformMatrix4fv(u.joints, d.jointCount, GL_FALSE,
                                       list.joints[static_cast<size_t>(d.jointsStart)].m);
                uniformsSet = true;
            }
            setColor(u.color, prim.color, d.tint);
            glBindVertexArray(prim.vao);
            glBindBuffer(GL_ARRAY_BUFFER, p.instances);
            // OpenGL ES 3.0 has no draw with a base instance, so the group's start goes into the
            // attribute offsets instead: start 3 is byte 192. The pointers are stored in the bound
            // vertex array and refer to the buffer bound just above.
            const size_t base = k * 16 * sizeof(float);
            for (GLuint col = 0; col < 4; ++col)
                glVertexAttribPointer(4 + col, 4, GL_FLOAT, GL_FALSE, 16 * sizeof(float),
                                      bufferOffset(base + col * 4 * sizeof(float)));
            glDrawElementsInstanced(GL_TRIANGLES, prim.count, GL_UNSIGNED_INT, nullptr,
                                    static_cast<GLsizei>(end - k));
            ++stats_.drawCalls;
            (depthOnly ? stats_.shadowTriangles : stats_.triangles) +=
                prim.triangles * static_cast<long long>(end - k);
        }
        // Counted in the solid call only, so a model with glass is not counted twice.
        if (!seeThrough && !depthOnly) stats_.modelMeshes += static_cast<int>(end - k);
    };
    if (!seeThroughOnly) {
        for (const ModelPass::Group& grp : p.groups)
            drawGroup(grp, false);
    } else if (!depthOnly) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        for (auto it = p.groups.rbegin(); it != p.groups.rend(); ++it)
            drawGroup(*it, true);
        // The depth mask also governs glClear; left off, the next clear of the depth buffer would
        // do nothing.
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    glBindVertexArray(0);
    // Drop the GPU copies of models nobody holds any more.
    for (auto it = p.models.begin(); it != p.models.end();) {
        // Groups hold list indices, not references to these entries, so erasing here leaves them
        // usable for the see-through call.
        if (it->second.source.expired()) {
            p.release(it->second);
            it = p.models.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace shell::desk
