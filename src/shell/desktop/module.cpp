// The desktop app as a module that the program opens only when it is to show a
// window, so that headless runs and the console never load the window, OpenGL,
// sound and font libraries.
#include "shell/desktop/desktop_app.h"

extern "C" __attribute__((visibility("default"))) int steelcityRunDesktop(eng::World* world,
                                                                          const shell::Options* o) {
    return shell::runDesktop(*world, *o);
}
