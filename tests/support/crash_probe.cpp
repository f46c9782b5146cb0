#include "tests/support/crash_probe.h"

#include <cstdlib>
#include <cstring>

#include "platform/input/input.h"
#include "platform/scene/world.h"

namespace eng {
namespace {
// Not a std::exception: nothing on the way up catches it.
struct ProbeFault {};
}  // namespace

void CrashProbe::onFrame() {
    if (!world().service<Input>().buttonDown("Crash")) return;
    const char* fault = std::getenv("STEELCITY_TEST_CRASH");
    if (!fault) return;
    if (std::strcmp(fault, "segv") == 0) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } else if (std::strcmp(fault, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(fault, "fpe") == 0) {
        // Both unknown to the compiler, so it divides (1 / x alone it turns into a comparison).
        volatile int one = 1, zero = 0;
        volatile int n = one / zero;
        (void)n;
    } else if (std::strcmp(fault, "exception") == 0) {
        throw ProbeFault{};
    }
}

void CrashProbe::describe(Describe<CrashProbe>&) {}

ENG_COMPONENT(CrashProbe)

}  // namespace eng
