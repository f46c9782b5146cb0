// The storage row may not include the scene row above it: this must not compile.
#include "platform/scene/world.h"

int layerProbeUpward() {
    return 1;
}
