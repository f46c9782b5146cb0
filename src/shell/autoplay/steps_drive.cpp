#include "shell/autoplay/steps.h"

namespace bot {

// No plans for driving yet.
std::unique_ptr<Step> planDriving(Context&, eng::Entity&, int) {
    return nullptr;
}

}  // namespace bot
