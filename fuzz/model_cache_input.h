#pragma once
// One fuzz input as the body of a model cache: sealed for a fixed source, so
// the input passes the hash checks and reaches every count and index check
// behind them. Shared by the fuzz target and the test that replays what it found.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/models/model_cache.h"

namespace fuzz {

inline const uint8_t kCacheSource[] = {'g', 'l', 'T', 'F'};

// Empty when the reader loads the input or refuses it; else what went wrong.
inline std::string runModelCacheInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> cache(eng::kModelCacheHeadBytes + size);
    if (size) std::memcpy(cache.data() + eng::kModelCacheHeadBytes, data, size);
    eng::sealModelCache(cache, kCacheSource, sizeof kCacheSource);
    eng::ModelCacheResult r =
        eng::readModelCache(cache.data(), cache.size(), kCacheSource, sizeof kCacheSource, "Models/Fuzz");
    if (!r.model) return r.verdict == eng::ModelCacheVerdict::Read ? "read, yet no model" : "";
    const eng::ModelData& m = *r.model;
    // What the renderer and the animator index with, unchecked.
    for (auto& n : m.nodes) {
        if (n.mesh >= static_cast<int>(m.meshes.size()) || n.skin >= static_cast<int>(m.skins.size()))
            return "a node names a mesh or skin past the end";
        if (n.parent >= static_cast<int>(m.nodes.size())) return "a parent past the end";
    }
    for (auto& mesh : m.meshes)
        for (auto& p : mesh.primitives) {
            if (p.normals.size() != p.positions.size()) return "normals and positions differ";
            for (uint32_t i : p.indices)
                if (i >= p.positions.size()) return "an index past the vertices was let through";
        }
    for (auto& c : m.clips)
        for (auto& ch : c.channels)
            if (ch.node < 0 || ch.node >= static_cast<int>(m.nodes.size())) return "a channel past the nodes";
    return {};
}

// The body of a baked cache: what the fuzzer starts from.
inline std::vector<uint8_t> cacheBody(const std::vector<uint8_t>& cache) {
    if (cache.size() < eng::kModelCacheHeadBytes) return {};
    return {cache.begin() + static_cast<long>(eng::kModelCacheHeadBytes), cache.end()};
}

}  // namespace fuzz
