#pragma once
// The model cache: a model as the loader would make it from its .glb, in a
// compact binary form baked by the build, so a load copies arrays instead of
// parsing glTF's JSON.
//
// A cache is input like any file: its head holds a format version, the size
// and hash of the .glb it was baked from and the hash of its own body, and the
// body's every count and index is checked as the .glb reader checks them. A
// cache that is stale (another .glb, another version) or damaged is refused
// and the .glb is read instead. The hashes catch staleness and damage, not
// tampering: whoever can write the cache can write the content folder too.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/models/model.h"

namespace eng {

constexpr uint32_t kModelCacheVersion = 1;
// Magic, version, source size and hash, body size and hash.
constexpr size_t kModelCacheHeadBytes = 4 + 4 + 8 + 8 + 8 + 8;

uint64_t modelCacheHash(const uint8_t* bytes, size_t size);

// The cache file for a model parsed from `source` (its .glb's bytes).
std::vector<uint8_t> bakeModelCache(const ModelData& model, const uint8_t* source, size_t sourceSize);

// Rewrites the head for `source` and the body as it stands: for tools that edit a body on purpose.
void sealModelCache(std::vector<uint8_t>& cache, const uint8_t* source, size_t sourceSize);

enum class ModelCacheVerdict { Read, Stale, Damaged };

struct ModelCacheResult {
    ModelCacheVerdict verdict = ModelCacheVerdict::Damaged;
    std::string why;  // when refused
    std::optional<ModelData> model;
};

// Reads a cache against the .glb it must stand for; never throws on bad bytes.
ModelCacheResult readModelCache(const uint8_t* cache, size_t cacheSize, const uint8_t* source,
                                size_t sourceSize, const std::string& path, const ModelLimits& limits = {});

}  // namespace eng
