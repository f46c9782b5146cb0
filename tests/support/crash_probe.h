#pragma once
// A deliberate fault for the tests of the crash log, set off by the virtual
// button "Crash" (so that the crash log's input replays it). It does nothing
// unless the environment names the fault: STEELCITY_TEST_CRASH=segv, abort,
// fpe or exception; a shipped scene could hold it and never crash.
#include "platform/scene/component.h"
#include "platform/scene/types.h"

namespace eng {

class CrashProbe : public Component {
  public:
    void onFrame() override;
    static void describe(Describe<CrashProbe>& d);
};

}  // namespace eng
