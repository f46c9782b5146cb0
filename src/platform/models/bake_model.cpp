// Bakes one .glb into the model cache the desktop loads (model_cache.h):
//
//   sc_bake_model content/Models/Car.glb <cache>/Models/Car.model Models/Car
//
// A .glb the game could not load fails the build here rather than at play.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/models/model.h"
#include "platform/models/model_cache.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s MODEL.glb OUT.model RESOURCE-PATH\n", argv[0]);
        return 2;
    }
    const std::filesystem::path in = argv[1], out = argv[2];
    std::ifstream file(in, std::ios::binary);
    std::vector<uint8_t> source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.eof() && file.fail()) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    try {
        const eng::ModelData m = eng::parseModel(source.data(), source.size(), argv[3], in.string());
        const std::vector<uint8_t> cache = eng::bakeModelCache(m, source.data(), source.size());
        std::filesystem::create_directories(out.parent_path());
        // Written aside and moved into place: a build stopped halfway leaves no torn cache.
        const std::filesystem::path part = out.string() + ".part";
        {
            std::ofstream o(part, std::ios::binary | std::ios::trunc);
            o.write(reinterpret_cast<const char*>(cache.data()), static_cast<std::streamsize>(cache.size()));
            if (!o.flush()) {
                std::fprintf(stderr, "%s: cannot be written\n", part.string().c_str());
                return 1;
            }
        }
        std::filesystem::rename(part, out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
