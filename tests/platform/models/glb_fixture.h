#pragma once
// A tiny rigged model written by hand: two joints ("Hips" and its child
// "Spine" one metre up), a triangle weighted to the spine, a red material, a
// static "Box" node, and a clip "Bend" turning the spine 90 degrees about y
// over one second (linear) plus a stepped one "Snap".
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace test {

struct Glb {
    nlohmann::json json;
    std::vector<uint8_t> bin;

    template <class T>
    size_t add(const std::vector<T>& values) {
        size_t at = bin.size();
        bin.resize(at + values.size() * sizeof(T));
        std::memcpy(bin.data() + at, values.data(), values.size() * sizeof(T));
        while (bin.size() % 4)
            bin.push_back(0);
        return at;
    }
    // One view and one accessor over `values`; returns the accessor index.
    template <class T>
    int accessor(const std::vector<T>& values, int componentType, const char* type, size_t count) {
        size_t at = add(values);
        json["bufferViews"].push_back(
            {{"buffer", 0}, {"byteOffset", at}, {"byteLength", values.size() * sizeof(T)}});
        json["accessors"].push_back({{"bufferView", json["bufferViews"].size() - 1},
                                     {"componentType", componentType},
                                     {"type", type},
                                     {"count", count}});
        return static_cast<int>(json["accessors"].size() - 1);
    }

    std::vector<uint8_t> bytes() {
        json["buffers"] = {{{"byteLength", bin.size()}}};
        std::string text = json.dump();
        while (text.size() % 4)
            text.push_back(' ');
        std::vector<uint8_t> out;
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        u32(0x46546C67);  // "glTF"
        u32(2);
        u32(static_cast<uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
        u32(static_cast<uint32_t>(text.size()));
        u32(0x4E4F534A);
        out.insert(out.end(), text.begin(), text.end());
        u32(static_cast<uint32_t>(bin.size()));
        u32(0x004E4942);
        out.insert(out.end(), bin.begin(), bin.end());
        return out;
    }
};

inline Glb riggedGlb() {
    Glb g;
    auto& j = g.json;
    j["asset"] = {{"version", "2.0"}};
    const int kFloat = 5126, kU16 = 5123, kU8 = 5121;
    // The triangle sits at the spine's height, in the file's right-handed axes.
    int pos = g.accessor(std::vector<float>{1, 1, 0, 0, 1, 1, 0, 2, 0}, kFloat, "VEC3", 3);
    j["accessors"][pos]["min"] = {0, 1, 0};
    j["accessors"][pos]["max"] = {1, 2, 1};
    int idx = g.accessor(std::vector<uint16_t>{0, 1, 2}, kU16, "SCALAR", 3);
    int joints = g.accessor(std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, kU8, "VEC4", 3);
    int weights = g.accessor(std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, kFloat, "VEC4", 3);
    // Inverse bind: Hips at the origin, Spine at y = 1.
    int ibm = g.accessor(std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,  0, 1,
                                            1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1},
                         kFloat, "MAT4", 2);
    int times = g.accessor(std::vector<float>{0, 1}, kFloat, "SCALAR", 2);
    const float s = 0.70710678f;
    int turns = g.accessor(std::vector<float>{0, 0, 0, 1, 0, s, 0, s}, kFloat, "VEC4", 2);
    // Accessors in order: 0 positions, 1 indices, 2 joints, 3 weights, 4 inverse binds, 5 times, 6 turns.
    if (pos != 0 || idx != 1 || joints != 2 || weights != 3 || ibm != 4 || times != 5 || turns != 6) return g;
    nlohmann::json rest = nlohmann::json::parse(R"({
      "meshes": [
        {"name": "Tri", "primitives": [{"attributes": {"POSITION": 0, "JOINTS_0": 2, "WEIGHTS_0": 3},
                                        "indices": 1, "material": 0}]},
        {"name": "Plain", "primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
      "materials": [{"name": "Red", "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}}],
      "nodes": [
        {"name": "Root", "children": [1, 3, 4]},
        {"name": "Hips", "children": [2]},
        {"name": "Spine", "translation": [0, 1, 0]},
        {"name": "Skin", "mesh": 0, "skin": 0},
        {"name": "Box", "mesh": 1, "translation": [2, 0, 0]}],
      "skins": [{"joints": [1, 2], "inverseBindMatrices": 4}],
      "animations": [
        {"name": "Bend", "samplers": [{"input": 5, "output": 6, "interpolation": "LINEAR"}],
         "channels": [{"sampler": 0, "target": {"node": 2, "path": "rotation"}}]},
        {"name": "Snap", "samplers": [{"input": 5, "output": 6, "interpolation": "STEP"}],
         "channels": [{"sampler": 0, "target": {"node": 2, "path": "rotation"}}]}],
      "scenes": [{"nodes": [0]}],
      "scene": 0})");
    j.update(rest);
    return g;
}

}  // namespace test
