#include "shell/autoplay/steps.h"

namespace bot {

// No plans for the tank and the helicopter yet.
std::unique_ptr<Step> planVehicles(Context&, eng::Entity&, int) {
    return nullptr;
}

}  // namespace bot
