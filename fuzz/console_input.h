#pragma once
// Fuzz input as console lines, run on the console's test scene: every line gets one
// answer, "ok" or "err", and nothing escapes. Commands that load scenes, run frames,
// reach the host or call operations are left out, so a run stays short and its own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/scene/content.h"
#include "platform/base/log.h"
#include "platform/scene/scenes.h"
#include "platform/scene/world.h"
#include "shell/console/console.h"
#include "shell/console/console_args.h"

namespace fuzz {

inline eng::World& consoleWorld() {
    static std::unique_ptr<eng::World> world = [] {
        eng::Log::setEcho(false);
        // The console test scene lives with the tests, in front of the shipped content.
        auto w = std::make_unique<eng::World>(eng::ContentFolders({SC_TEST_CONTENT, eng::World::defaultContentDir()}));
        w->scenes().switchNow("ConsoleTest");
        return w;
    }();
    return *world;
}

// Empty when every line was answered as the console promises; else the fault.
inline std::string runConsoleInput(const uint8_t* data, size_t size) {
    static const std::string_view kAllowed[] = {"get",  "set",     "find",  "children", "objects",
                                                "pref", "time",    "clock", "input",    "audio",
                                                "ray",  "overlap", "log"};
    shell::Console console(consoleWorld());
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int n = 0; n < 16 && !text.empty(); ++n) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        std::string_view word = shell::trim(line);
        word = word.substr(0, word.find_first_of(" \t"));
        bool allowed = false;
        for (std::string_view a : kAllowed)
            allowed = allowed || a == word;
        if (!allowed) continue;
        try {
            const std::string answer = console.handle(line);
            if (!(answer == "ok" || answer.rfind("ok ", 0) == 0 || answer.rfind("err ", 0) == 0))
                return "an answer that is neither ok nor err: " + answer.substr(0, 200);
            if (answer.find('\n') != std::string::npos) return "an answer of more than one line";
        } catch (const eng::ContentError&) {
            // Ends the console on purpose: a content fault, reported with its file.
        } catch (const std::exception& e) {
            return std::string("an exception escaped the console: ") + e.what();
        }
    }
    eng::Log::take();
    return {};
}

}  // namespace fuzz
