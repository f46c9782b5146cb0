/*
 * Loads the desktop app as a shared library at run time and calls its one entry point, so the
 * program itself starts without it. Any failure to load comes back as kNoWindow, which lets
 * runDefault() fall back to the headless run.
 */
#include "shell/desktop_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "shell/desktop/desktop_app.h"

namespace shell {

int runDesktopModule(eng::World& world, const Options& o) {
    std::error_code ec;
    // The library is looked for beside the executable, whatever the working directory. If the link
    // cannot be read, "." stands in; the path then still has a slash, so dlopen takes it as a path
    // and does not search the system folders.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::filesystem::path file = (ec ? std::filesystem::path(".") : self.parent_path()) / kDesktopModule;
    // RTLD_NOW resolves the functions at once, so a missing symbol fails here and not in the
    // middle of a game.
    void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!lib) {
        std::fprintf(stderr, "steelcity: cannot open the desktop app (%s)\n", dlerror());
        return kNoWindow;
    }
    using Run = int (*)(eng::World*, const Options*);
    // The lookup is by plain name and the cast is unchecked: the module's function must keep this
    // name and this signature.
    auto run = reinterpret_cast<Run>(dlsym(lib, "steelcityRunDesktop"));
    if (!run) {
        std::fprintf(stderr, "steelcity: %s is not the desktop app\n", file.c_str());
        return kNoWindow;
    }
    // Stays open: the world may still hold objects the module made until it ends.
    return run(&world, &o);
}

}  // namespace shell
