#pragma once
// One fuzz input as a content file: the first byte picks the kind (scene, template,
// state machine, clip, layer matrix), the rest is the file. Shared by the fuzz target
// and the test that replays what it found.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/animation/animation.h"
#include "platform/scene/content.h"
#include "platform/base/log.h"
#include "platform/physics/physics.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"

namespace fuzz {

// A content folder of its own for this process, made once and removed at exit.
inline const std::filesystem::path& contentDir() {
    struct Folder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("sc-fuzz-content-" + std::to_string(getpid()));
        Folder() {
            std::filesystem::create_directories(path / "scenes");
            std::filesystem::create_directories(path / "Fuzz");
            std::filesystem::create_directories(path / "physics");
            std::ofstream(path / "scenes" / "build.json") << R"({"scenes": ["Fuzz"]})";
            std::ofstream(path / "Fuzz" / "Child.json") << R"({"name": "Child", "position": [0, 1, 0]})";
        }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder;
    return folder.path;
}

// Empty when the file loaded or was refused with a ContentError; else the fault.
inline std::string runContentInput(const uint8_t* data, size_t size) {
    if (size == 0) return {};
    static const char* const kFiles[] = {"scenes/Fuzz.json", "Fuzz/T.json", "Fuzz/Machine.json",
                                         "Fuzz/Clip.json", "physics/layers.json"};
    const unsigned kind = data[0] % 5;
    const std::filesystem::path& dir = contentDir();
    std::filesystem::remove(dir / "physics" / "layers.json");
    {
        std::ofstream out(dir / kFiles[kind], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    eng::Log::setEcho(false);
    try {
        eng::World world(dir);
        switch (kind) {
            case 0:
                world.scenes().switchNow("Fuzz");
                world.runFrame(eng::World::kHeadlessStep);
                break;
            case 1:
                world.resources().instantiate("Fuzz/T");
                world.runFrame(eng::World::kHeadlessStep);
                break;
            case 2:
                world.service<eng::Animations>().loadController("Fuzz/Machine");
                break;
            case 3:
                world.service<eng::Animations>().loadClip("Fuzz/Clip");
                break;
            default:
                world.service<eng::Physics>();  // reads layers.json; a bad one is logged
                break;
        }
    } catch (const eng::ContentError&) {
    } catch (const std::exception& e) {
        return std::string("escaped as something other than a content error: ") + e.what();
    }
    eng::Log::take();
    return {};
}

}  // namespace fuzz
