// The storage row may include the base row.
#include "platform/base/log.h"

int layerProbeAllowed() {
    return 1;
}
