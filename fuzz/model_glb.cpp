// The model reader on arbitrary bytes: a damaged or hostile .glb ends in a
// ContentError, never in a crash, a hang or another exception.
#include <cstddef>
#include <cstdint>

#include "platform/models/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        eng::ModelData m = eng::parseModel(data, size, "Models/Fuzz", "Models/Fuzz.glb");
        // Every index the reader let through names a vertex.
        for (auto& mesh : m.meshes)
            for (auto& p : mesh.primitives)
                for (uint32_t i : p.indices)
                    if (i >= p.positions.size()) __builtin_trap();
    } catch (const eng::ContentError&) {
    }
    return 0;
}
