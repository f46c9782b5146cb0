#pragma once
// One fuzz input as a .glb for the model reader, and the structure-aware mutation of the
// model fuzzer: it edits the numbers of the JSON chunk (offsets, lengths, strides, counts,
// indices) towards the values that break range checks, then writes a well-formed binary
// again, so the reader's checks are reached instead of the container's. Shared by the fuzz
// targets and the test that replays what they found.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/models/model.h"

namespace fuzz {

// Empty when the reader loads the input or refuses it as content; else what went wrong.
inline std::string runModelInput(const uint8_t* data, size_t size) {
    try {
        eng::ModelData m = eng::parseModel(data, size, "Models/Fuzz", "Models/Fuzz.glb");
        for (auto& mesh : m.meshes)
            for (auto& p : mesh.primitives)
                for (uint32_t i : p.indices)
                    if (i >= p.positions.size()) return "an index past the vertices was let through";
    } catch (const eng::ContentError&) {
    }
    return {};
}

struct GlbParts {
    nlohmann::json json;
    std::vector<uint8_t> bin;
};

inline uint32_t little32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline std::optional<GlbParts> splitGlb(const uint8_t* data, size_t size) {
    if (size < 20 || std::memcmp(data, "glTF", 4) != 0) return std::nullopt;
    const size_t jsonLength = little32(data + 12);
    if (little32(data + 16) != 0x4E4F534A || jsonLength > size - 20) return std::nullopt;
    GlbParts parts;
    parts.json = nlohmann::json::parse(data + 20, data + 20 + jsonLength, nullptr, false);
    if (parts.json.is_discarded()) return std::nullopt;
    const size_t binAt = 20 + jsonLength;
    if (size - binAt >= 8 && little32(data + binAt + 4) == 0x004E4942) {
        const size_t binLength = std::min<size_t>(little32(data + binAt), size - binAt - 8);
        parts.bin.assign(data + binAt + 8, data + binAt + 8 + binLength);
    }
    return parts;
}

inline std::vector<uint8_t> joinGlb(const GlbParts& parts) {
    std::string text = parts.json.dump();
    while (text.size() % 4)
        text.push_back(' ');
    std::vector<uint8_t> out;
    auto u32 = [&](size_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    u32(0x46546C67);
    u32(2);
    u32(12 + 8 + text.size() + (parts.bin.empty() ? 0 : 8 + parts.bin.size()));
    u32(text.size());
    u32(0x4E4F534A);
    out.insert(out.end(), text.begin(), text.end());
    if (!parts.bin.empty()) {
        u32(parts.bin.size());
        u32(0x004E4942);
        out.insert(out.end(), parts.bin.begin(), parts.bin.end());
    }
    return out;
}

inline void collectNumbers(nlohmann::json& j, std::vector<nlohmann::json*>& out) {
    if (j.is_number()) out.push_back(&j);
    if (j.is_structured())
        for (auto& child : j)
            collectNumbers(child, out);
}

// Replaces numbers of the JSON chunk with edge values; empty when `data` is no .glb
// whose JSON parses (the caller then mutates bytes instead).
inline std::vector<uint8_t> mutateModelNumbers(const uint8_t* data, size_t size, unsigned seed) {
    std::optional<GlbParts> parts = splitGlb(data, size);
    if (!parts) return {};
    std::vector<nlohmann::json*> numbers;
    collectNumbers(parts->json, numbers);
    if (numbers.empty()) return {};
    std::mt19937_64 rng(seed);
    const uint64_t bin = parts->bin.size();
    const uint64_t edges[] = {0,
                              1,
                              4,
                              bin,
                              bin - 1,
                              bin + 1,
                              uint64_t{std::numeric_limits<int32_t>::max()},
                              uint64_t{1} << 31,
                              uint64_t{std::numeric_limits<uint32_t>::max()},
                              uint64_t{1} << 32,
                              uint64_t{1} << 62,
                              (uint64_t{1} << 62) + 1,
                              uint64_t{std::numeric_limits<int64_t>::max()},
                              ~uint64_t{0},
                              ~uint64_t{0} - 3,
                              ~uint64_t{0} - bin + 1};
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; ++e) {
        nlohmann::json& n = *numbers[rng() % numbers.size()];
        const uint64_t old = n.is_number_unsigned()  ? n.get<uint64_t>()
                             : n.is_number_integer() ? static_cast<uint64_t>(n.get<int64_t>())
                                                     : 0;
        switch (rng() % 6) {
            case 0:
            case 1:
                n = edges[rng() % std::size(edges)];
                break;
            case 2:
                n = old + 1 + rng() % 16;
                break;
            case 3:
                n = -static_cast<int64_t>(1 + rng() % 8);
                break;
            case 4:
                n = old * (2 + rng() % 1000);
                break;
            default:
                n = ~uint64_t{0} - old + 1 + rng() % 64;  // what wraps old back round to a small sum
                break;
        }
    }
    return joinGlb(*parts);
}

}  // namespace fuzz
