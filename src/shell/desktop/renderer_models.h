#pragma once
// The renderer's model pass: GPU copies of model meshes and the program that
// draws them, static meshes instanced and skinned ones with their joints.
#include <epoxy/gl.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "shell/desktop/renderer.h"

namespace shell::desk {

struct Renderer::ModelPass {
    struct Primitive {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei count = 0;
        long long triangles = 0;
        eng::Color color;
        bool skinned = false;
    };
    struct Model {
        std::weak_ptr<const eng::ModelData> source;  // dropped once the model is gone
        std::vector<std::vector<Primitive>> meshes;
    };
    // Lit, plain (the baseline) and depth only (the shadow map).
    static constexpr size_t kPrograms = 3;
    GLuint programs[kPrograms] = {};
    struct Uniforms {
        GLint viewProj, eye, lightDir, lightColor, ambient, ground, fogColor, fogRange, shadowMatrix,
            shadowOn, shadowMap, skinned, joints, color;
    } u[kPrograms]{};
    GLuint instances = 0;
    std::unordered_map<const eng::ModelData*, Model> models;
    std::vector<float> instanceData;
    std::vector<uint32_t> visible;  // indices of the draw list's models in view
    std::vector<uint32_t> order;
    std::vector<float> distance;  // squared, from the eye
    struct Group {
        size_t start, end;  // a run of `order`
        float nearest;
    };
    std::vector<Group> groups;

    static std::unique_ptr<ModelPass> create(std::string& error);
    Model& upload(const std::shared_ptr<const eng::ModelData>& m);
    void release(Model& m);
    ~ModelPass();
};

}  // namespace shell::desk
